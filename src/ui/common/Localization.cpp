#include "ui/common/Localization.h"

#include <QCoreApplication>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "core/files/Resources.h"
#include "core/log/DictovaLog.h"
#include "core/records/UILanguage.h"
#include "ui/common/InterfaceFont.h"
#include "ui/common/LinuxWording.h"

namespace dictova {

namespace {

constexpr const char* translationContext = "Dictova";

std::unique_ptr<DictovaTranslator>& installed() {
    static std::unique_ptr<DictovaTranslator> translator;
    return translator;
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

DictovaTranslator::DictovaTranslator(QString language, std::map<QString, QString> table)
    : language_(std::move(language)), table_(std::move(table)) {}

QString DictovaTranslator::translate(const char* context, const char* sourceText, const char*,
                                     int) const {
    // Qt's own texts (dialog buttons and the like) are not ours to reword.
    if (sourceText == nullptr || context == nullptr ||
        std::string_view(context) != translationContext) {
        return {};
    }
    const QString key = QString::fromUtf8(sourceText);
    if (const auto found = table_.find(key); found != table_.end()) {
        return found->second;
    }
    if (auto wording = linuxWording(sourceText)) {
        return QString::fromStdString(*wording);
    }
    return {};  // Qt shows the key itself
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
    QLocale::setDefault(QLocale(language));
    // Before the texts change, so that pages built again already take the new font.
    InterfaceFont::apply(language);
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

Subscription follow(const Shared<DictovaSettings>& settings) {
    apply(settings.get().uiLanguage);
    return settings.subscribe([](const DictovaSettings& value) { apply(value.uiLanguage); });
}

}  // namespace Localization

}  // namespace dictova
