// The interface language. Fixed interface texts are keyed by their English wording and
// looked up through Qt's translation system; the tables are JSON objects from English text
// to translated text in the resources' translations folder ("de.json"). Texts a table lacks,
// and every text in English, get the Linux wording of their English key.
//
// Switching the language installs a new translator; Qt then sends every widget a
// LanguageChange event, and pages render again in the new language.
#pragma once

#include <QString>
#include <QTranslator>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "arch/Shared.h"
#include "core/records/DictovaSettings.h"

namespace dictova {

// The text for the English key `english` in the current language.
QString localized(const char* english);
QString localized(const QString& english);

// The text for the English key `english` in the desktop's language
// (Localization::desktopLanguage()). The tray menu sits in the desktop's panel among the
// other programs' menus and speaks its language; the interface language rules the windows.
QString desktopText(const char* english);

class DictovaTranslator final : public QTranslator {
  public:
    DictovaTranslator(QString language, std::map<QString, QString> table);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
    QString languageTag() const { return language_; }

  private:
    QString language_;
    std::map<QString, QString> table_;
};

// The name of a language or locale, given by its BCP 47 tag ("ja", "en-US"), in the interface
// language ("Japanisch", "Englisch (Vereinigte Staaten)"), from ICU's locale data. Empty when
// ICU knows no name for it, and in English (or before a language is applied): the English
// names the lists bring stand then.
QString languageDisplayName(std::string_view tag);

namespace Localization {

// The interface language for a stored `uiLanguage`: the tag when it names one of the
// interface languages, else "zh-Hant" (a hand-edited or unknown value).
std::string effectiveLanguage(std::string_view uiLanguage);

// Reads the table of `language` from the resources; an empty table for English, for a
// language without a table, and for a table that cannot be read (logged: the interface then
// stays in English rather than failing).
std::map<QString, QString> loadTable(std::string_view language);

// Installs the translator of the effective language for `uiLanguage` and makes its locale
// the default; nothing happens when that language is already installed. Main thread only,
// with a QCoreApplication.
void apply(std::string_view uiLanguage);
// The language installed last; empty before the first apply().
QString currentLanguage();

// The interface language that matches the desktop's language (LANGUAGE, then LC_ALL,
// LC_MESSAGES, LANG), else English.
std::string desktopLanguage();

// Applies the settings' `uiLanguage` now and after every change of it, for as long as the
// subscription lives.
[[nodiscard]] Subscription follow(const Shared<DictovaSettings>& settings);

}  // namespace Localization

}  // namespace dictova
