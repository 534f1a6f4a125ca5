#include "ui/common/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <unicode/uloc.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>

#include "core/files/Resources.h"
#include "core/log/DictovaLog.h"
#include "core/records/UILanguage.h"
#include "ui/common/IcuLocale.h"
#include "ui/common/InterfaceFont.h"
#include "ui/common/KeyNames.h"
#include "ui/common/LinuxWording.h"

namespace dictova {

namespace {

constexpr const char* translationContext = "Dictova";

std::unique_ptr<DictovaTranslator>& installed() {
    static std::unique_ptr<DictovaTranslator> translator;
    return translator;
}

// Qt's own texts in the interface language: the text fields' context menu, the standard
// dialog buttons.
std::unique_ptr<QTranslator>& installedQtTexts() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

QString lookUp(const std::map<QString, QString>& table, const char* sourceText) {
    const QString key = QString::fromUtf8(sourceText);
    if (const auto found = table.find(key); found != table.end()) {
        return found->second;
    }
    if (auto wording = linuxWording(sourceText)) {
        return QString::fromStdString(*wording);
    }
    return {};
}

// Larger tables are no translation file of ours.
constexpr std::uintmax_t maximumTableBytes = 8 * 1024 * 1024;

}  // namespace

QString localized(const char* english) {
    return QCoreApplication::translate(translationContext, english);
}

QString localized(const QString& english) {
    if (english.isEmpty()) {
        return english;  // nothing to say: no key to look up
    }
    const QByteArray key = english.toUtf8();
    return QCoreApplication::translate(translationContext, key.constData());
}

QString desktopText(const char* english) {
    // Read once per language and folder of shipped data: the tray asks on every change of
    // the history.
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::map<QString, QString>> tables;
    const std::string language = Localization::desktopLanguage();
    const auto folder = Resources::resourceFolder();
    const std::pair<std::string, std::string> key{folder ? folder->string() : "", language};
    std::lock_guard lock(mutex);
    auto found = tables.find(key);
    if (found == tables.end()) {
        found = tables.emplace(key, Localization::loadTable(language)).first;
    }
    const QString text = lookUp(found->second, english);
    return text.isNull() ? QString::fromUtf8(english) : text;
}

QString languageDisplayName(std::string_view tag) {
    const QString current = Localization::currentLanguage();
    if (current.isEmpty() || current == QStringLiteral("en")) {
        return {};
    }
    const std::string subject = icuLocaleId(tag);
    const std::string language = icuLocaleId(current.toStdString());
    if (subject.empty()) {
        return {};
    }
    UChar name[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uloc_getDisplayName(subject.c_str(), language.c_str(), name, 256, &status);
    // ICU answers with the code itself when its data names nothing.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0) {
        return {};
    }
    const QString shown = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), length);
    return shown == QString::fromStdString(subject) ? QString() : shown;
}

DictovaTranslator::DictovaTranslator(QString language, std::map<QString, QString> table)
    : language_(std::move(language)), table_(std::move(table)) {}

QString DictovaTranslator::translate(const char* context, const char* sourceText, const char*,
                                     int) const {
    if (sourceText == nullptr || context == nullptr) {
        return {};
    }
    // Qt names the modifier keys in the shortcuts it shows (menus) by its own words; they stand
    // in the tables under the names the key caps use, so that caps, hints and menus say the same.
    if (std::string_view(context) == "QShortcut") {
        if (const char* ours = KeyNames::forQtWord(sourceText)) {
            const QString text = lookUp(table_, ours);
            return text.isNull() ? QString::fromUtf8(ours) : text;
        }
    }
    // Qt's other texts (dialog buttons and the like) are Qt's translations' to give.
    if (std::string_view(context) != translationContext) {
        return {};
    }
    return lookUp(table_, sourceText);  // a null text: Qt shows the key itself
}

namespace Localization {

std::string effectiveLanguage(std::string_view uiLanguage) {
    if (fromRawValue(std::type_identity<UILanguage>{}, uiLanguage)) {
        return std::string(uiLanguage);
    }
    return std::string(rawValue(UILanguage::zhHant));
}

std::map<QString, QString> loadTable(std::string_view language) {
    std::map<QString, QString> table;
    if (language == "en") {
        return table;
    }
    const auto path = Resources::pathForResource(language, "json", "translations");
    if (!path) {
        return table;
    }
    try {
        std::error_code error;
        const auto size = std::filesystem::file_size(*path, error);
        if (error || size > maximumTableBytes) {
            throw std::runtime_error("too large or unreadable");
        }
        std::ifstream in(*path, std::ios::binary);
        const auto document = nlohmann::json::parse(in);
        if (!document.is_object()) {
            throw std::runtime_error("not an object");
        }
        for (const auto& [key, value] : document.items()) {
            if (value.is_string()) {
                table.emplace(QString::fromStdString(key),
                              QString::fromStdString(value.get<std::string>()));
            }
        }
    } catch (const std::exception& failure) {
        DictovaLog::app().error("Cannot read the %{public}s interface texts: %{public}s",
                                std::string(language), std::string(failure.what()));
        table.clear();
    }
    return table;
}

void apply(std::string_view uiLanguage) {
    const QString language = QString::fromStdString(effectiveLanguage(uiLanguage));
    auto& current = installed();
    if (current && current->languageTag() == language) {
        return;
    }
    auto next = std::make_unique<DictovaTranslator>(language, loadTable(language.toStdString()));
    const QLocale locale(language);
    QLocale::setDefault(locale);
    // Before the texts change, so that pages built again already take the new font.
    InterfaceFont::apply(language);
    // Qt asks the translator installed last first: ours goes in after Qt's, so the key names
    // of shortcuts are ours.
    auto& qtTexts = installedQtTexts();
    if (qtTexts) {
        QCoreApplication::removeTranslator(qtTexts.get());
        qtTexts.reset();
    }
    if (language != QStringLiteral("en")) {
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt.get());
            qtTexts = std::move(qt);
        } else {
            DictovaLog::app().info("Qt's own texts have no %{public}s translation installed",
                                   language.toStdString());
        }
    }
    // Installing and removing each make Qt send LanguageChange to every widget.
    QCoreApplication::installTranslator(next.get());
    if (current) {
        QCoreApplication::removeTranslator(current.get());
    }
    current = std::move(next);
}

QString currentLanguage() {
    const auto& current = installed();
    return current ? current->languageTag() : QString();
}

std::string desktopLanguage() {
    return std::string(rawValue(UILanguages::systemPreferred(UILanguage::en)));
}

Subscription follow(const Shared<DictovaSettings>& settings) {
    apply(settings.get().uiLanguage);
    return settings.subscribe([](const DictovaSettings& value) { apply(value.uiLanguage); });
}

}  // namespace Localization

}  // namespace dictova
