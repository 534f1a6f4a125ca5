// The interface texts and their translation tables: every text a screen asks for is a fixed
// key of the sources, the list of keys with where each shows is written for translators, each
// table holds every key, and each table keeps its keys' placeholders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTranslator>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

#include "core/files/Resources.h"
#include "core/records/UILanguage.h"
#include "support/OffscreenApplication.h"
#include "ui/common/Localization.h"
#include "ui/common/SymbolIcons.h"
#include "ui/gallery/Gallery.h"
#include "ui/gallery/InterfaceTextCatalogue.h"
#include "ui/settings/sections/HotKeyView.h"

namespace dictova::gallery {
namespace {

const std::filesystem::path sources = DICTOVA_SOURCE_DIR;

// What the placeholders of the texts that have some stand for, for the translators.
const std::map<std::string, std::string> placeholderNotes{
    {"%@ GB RAM", "%@: the memory a language model needs, as a number (\"8.0\")"},
    {"%@ available", "%@: the free disk space, formatted (\"120 GB\")"},
    {"%lld more languages available", "%lld: a count of languages"},
    {"%lld of %lld language slots used",
     "first %lld: the languages installed, second %lld: how many may be; write %1$lld and "
     "%2$lld to reorder them"},
    {"%lld%%", "%lld: a percentage (the sound volume); %% is the percent sign"},
    {"%lldpt", "%lld: a text size in points; pt is the unit"},
    {"Change Language (%lld installed)", "%lld: a count of installed languages"},
    {"Download More Languages (%lld)", "%lld: a count of languages that can be downloaded"},
    {"Downloading… %lld%%", "%lld: the percentage done; %% is the percent sign"},
    {"Failed: %@. Tap to retry.", "%@: the reason of the failure, as the download gave it"},
    {"Maximum %lld language packs allowed. Delete one to add another.",
     "%lld: how many language packs the system speech recogniser may keep"},
    {"Models %@", "%@: the disk space the speech models take, formatted (\"466 MB\")"},
    {"Ignore below %1s", "%1: a duration in seconds (\"0.2\"); s is the unit"},
    {"Paste Last Transcript (%1)", "%1: the start of the newest transcript, as dictated"},
    {"System Default (%1)", "%1: the name of the sound server's default microphone"},
    {"Your %1 API key is stored securely in Keychain.",
     "%1: a cloud vendor's name (\"OpenAI\"); Keychain is shown as the system keyring"},
    {"Dictova %1 is currently the newest version available.", "%1: the program's version"},
    {"Dictova %1 is now available—you have %2.", "%1: the new version, %2: the version installed"},
};

using PrefixTable = std::vector<std::pair<std::string, std::string>>;

// The entry of the first prefix `name` starts with; the name itself when none fits.
std::string byPrefix(const PrefixTable& table, const std::string& name) {
    for (const auto& [prefix, screen] : table) {
        if (name.starts_with(prefix)) {
            return screen;
        }
    }
    return name;
}

// The screen a gallery page belongs to, from its name's prefix.
std::string screenOfPage(const std::string& page) {
    static const PrefixTable screens{
        {"Home_", "Home tab"},
        {"Settings_", "Settings tab"},
        {"ModelDownload_", "Settings tab, speech models"},
        {"AutoDownloadBanner_", "Settings tab, speech models"},
        {"SystemASR_", "Settings tab, system speech recogniser"},
        {"Style_", "Style tab"},
        {"Transforms_", "Transforms tab"},
        {"History_", "History tab"},
        {"About_", "About tab"},
        {"App_MainWindow", "main window sidebar and page title"},
        {"App_Onboarding", "onboarding window (first start)"},
        {"App_TrayMenu", "tray icon menu"},
        {"Overlay_", "recording overlay at the top of the screen"},
    };
    return byPrefix(screens, page);
}

// Where a text found only in the sources shows, from the file it stands in.
std::string screenOfSource(const std::string& file) {
    static const PrefixTable screens{
        {"src/app/CheckForUpdatesViewModel", "update check alert (tray menu: Check for Updates…)"},
        {"src/clients/permission", "alert when a desktop service the program needs is missing"},
        {"src/core/records/DownloadErrorMessage", "message of a failed model download (Settings)"},
        {"src/features/app", "recording overlay message"},
        {"src/ui/home", "Home tab"},
        {"src/ui/settings", "Settings tab"},
        {"src/ui/style", "Style tab"},
        {"src/ui/transforms", "Transforms tab"},
        {"src/ui/history", "History tab"},
        {"src/ui/about", "About tab"},
        {"src/ui/app", "main window, onboarding window or tray menu"},
        {"src/ui/common", "shared controls"},
    };
    return byPrefix(screens, file);
}

std::string joined(const std::set<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

std::filesystem::path keyListFile() {
    const char* chosen = std::getenv("DICTOVA_INTERFACE_KEYS");
    return chosen != nullptr && *chosen != '\0'
               ? std::filesystem::path(chosen)
               : std::filesystem::path(DICTOVA_BUILD_DIR) / "interface-texts" / "keys-en.json";
}

class InterfaceTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
    }
    void TearDown() override { Localization::apply("en"); }

    // Every key the pages ask for in `language`, with the pages.
    static std::map<std::string, std::set<std::string>> shownKeys(const std::string& language) {
        Localization::apply(language);
        KeyRecorder recorder;
        recordEveryPage(recorder);
        return recorder.keys();
    }
};

// A text looked up that no source holds was put together at run time (a concatenation, a
// number in the key) or is data taken for a key: no table can hold it. The same pass writes
// the list of keys for the translators.
TEST_F(InterfaceTexts, EveryShownTextIsAFixedKeyAndTheKeyListIsWritten) {
    const auto shown = shownKeys("en");
    ASSERT_FALSE(shown.empty());
    std::set<std::string> literals = scanAllLiterals(sources);
    literals.merge(catalogueTexts());
    for (const auto& [key, pages] : shown) {
        EXPECT_TRUE(literals.contains(key)) << "\"" << key << "\" on " << joined(pages);
    }

    std::map<std::string, std::string> notes;
    for (const auto& [key, pages] : shown) {
        std::set<std::string> screens;
        for (const auto& page : pages) {
            screens.insert(screenOfPage(page));
        }
        notes[key] = joined(screens) + " (pictures: " + joined(pages) + ")";
    }
    for (const auto& text : catalogueTexts()) {
        if (!notes.contains(text)) {
            notes[text] = "Settings tab, a model's description in the model lists";
        }
    }
    for (const auto& [key, files] : scanLookedUpLiterals(sources)) {
        if (!notes.contains(key)) {
            std::set<std::string> screens;
            for (const auto& file : files) {
                screens.insert(screenOfSource(file));
            }
            notes[key] = joined(screens) + ", in a state the pictures do not show";
        }
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::object();
    for (auto& [key, note] : notes) {
        if (!placeholders(key).empty()) {
            const auto explained = placeholderNotes.find(key);
            EXPECT_NE(explained, placeholderNotes.end())
                << "\"" << key << "\" has placeholders: say what they stand for";
            if (explained != placeholderNotes.end()) {
                note += ". " + explained->second;
            }
        }
        list[key] = note;
    }
    const auto file = keyListFile();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << list.dump(2, ' ', false) << "\n";
    EXPECT_TRUE(out.good()) << file;
}

// A language that writes every text in brackets: a text still shown without them after the
// switch was not rendered again.
class Bracketing final : public QTranslator {
  public:
    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override {
        if (context == nullptr || sourceText == nullptr || std::string_view(context) != "Dictova") {
            return {};
        }
        return QStringLiteral("⟦") + QString::fromUtf8(sourceText) + QStringLiteral("⟧");
    }
    bool isEmpty() const override { return false; }
};

// Pages that are no screen of the program: the banner's styles, with texts the page sets once,
// and the tray menu, which speaks the desktop's language rather than the interface's.
const std::set<std::string> notFollowingPages{"AutoDownloadBanner_Styles", "App_TrayMenu",
                                              "App_TrayMenu_GermanDesktop"};

// The sentences of the sources' literals: three words or more up to a full stop. A shown text
// that holds one outside the brackets of the bracketing language was put together from
// literals without a lookup ("Maximum " + count + " language packs allowed. Delete one…") and
// shows in English in every language. (Names, such as the models', end in no full stop.)
std::vector<std::string> sourceSentences() {
    std::vector<std::string> sentences;
    const auto isWord = [](const QString& word) {
        return std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
    };
    for (const std::string& literal : scanAllLiterals(sources)) {
        const QString text = QString::fromStdString(literal).simplified();
        const QStringList words = text.split(u' ');
        if (words.size() >= 3 && std::all_of(words.begin(), words.end(), isWord) &&
            (text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?'))) {
            sentences.push_back(text.toStdString());
        }
    }
    return sentences;
}

// `text` without its bracketed parts: what no table wrote.
std::string outsideBrackets(const QString& text) {
    static const QRegularExpression bracketed(QStringLiteral("⟦[^⟧]*⟧"));
    // A mark no sentence holds stands for each, so that no sentence is found across one.
    return QString(text).replace(bracketed, QStringLiteral("\x01")).simplified().toStdString();
}

// Every text of a table's keys, shown after a switch to another language, was not looked up
// again, or not at all; a sentence of the sources shown outside the brackets was never looked
// up.
TEST_F(InterfaceTexts, EveryPageShowsANewLanguageAtOnce) {
    const std::vector<std::string> sentences = sourceSentences();
    ASSERT_FALSE(sentences.empty());
    std::set<std::string> keys;
    for (const auto& [key, text] : Localization::loadTable("de")) {
        keys.insert(key.toStdString());
    }
    Localization::apply("en");
    for (const Page& page : pages()) {
        if (!showsProgramTexts(page) || notFollowingPages.contains(page.name)) {
            continue;
        }
        SCOPED_TRACE(page.name);
        ScopedMainExecutor main(galleryMain());
        KeyRecorder recorder;
        QCoreApplication::installTranslator(&recorder);
        const ShownPage shown = showPage(page);
        ASSERT_NE(shown.subject, nullptr);
        Bracketing bracketing;
        QCoreApplication::installTranslator(&bracketing);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::set<QString> stale;
        for (const QWidget* window : {shown.widget.get(), shown.subject}) {
            for (const QString& text : shownTexts(*window)) {
                if (recorder.keys().contains(text.toStdString()) ||
                    keys.contains(text.toStdString())) {
                    stale.insert(text);
                }
            }
        }
        for (const QString& text : stale) {
            ADD_FAILURE() << "still shows \"" << text.toStdString() << "\"";
        }
        std::map<std::string, std::string> untranslated;
        for (const QWidget* window : {shown.widget.get(), shown.subject}) {
            for (const QString& text : shownTexts(*window)) {
                const std::string outside = outsideBrackets(text);
                for (const std::string& sentence : sentences) {
                    if (outside.find(sentence) != std::string::npos) {
                        untranslated[text.toStdString()] = sentence;
                    }
                }
            }
        }
        for (const auto& [text, sentence] : untranslated) {
            ADD_FAILURE() << "shows \"" << text << "\", whose \"" << sentence
                          << "\" no table wrote";
        }
        QCoreApplication::removeTranslator(&bracketing);
        QCoreApplication::removeTranslator(&recorder);
        galleryMain()->runPending();
    }
}

TEST_F(InterfaceTexts, EveryTableHoldsEveryText) {
    const auto scanned = scanLookedUpLiterals(sources);
    for (const UILanguage language : UILanguages::allCases) {
        const std::string code(rawValue(language));
        if (code == "en") {
            continue;  // English is the keys themselves
        }
        SCOPED_TRACE(code);
        auto keys = shownKeys(code);
        keys.insert(scanned.begin(), scanned.end());
        for (const auto& text : catalogueTexts()) {
            keys[text].insert("model catalogue");
        }
        const auto table = Localization::loadTable(code);
        std::vector<std::string> missing;
        for (const auto& [key, places] : keys) {
            if (!table.contains(QString::fromStdString(key))) {
                missing.push_back("\"" + key + "\" (" + joined(places) + ")");
            }
        }
        std::ostringstream shownMissing;
        for (std::size_t i = 0; i < missing.size() && i < 25; ++i) {
            shownMissing << "\n  " << missing[i];
        }
        EXPECT_TRUE(missing.empty()) << code << ".json lacks " << missing.size() << " of "
                                     << keys.size() << " texts:" << shownMissing.str();
    }
}

TEST_F(InterfaceTexts, EachTableKeepsThePlaceholdersOfItsKeys) {
    const auto folder = Resources::resourceFolder();
    ASSERT_TRUE(folder.has_value());
    const auto tables = *folder / "translations";
    if (!std::filesystem::is_directory(tables)) {
        GTEST_SKIP() << "no translation tables yet";
    }
    for (const auto& entry : std::filesystem::directory_iterator(tables)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const auto table = nlohmann::json::parse(in);
        ASSERT_TRUE(table.is_object());
        for (const auto& [key, value] : table.items()) {
            ASSERT_TRUE(value.is_string()) << key;
            EXPECT_EQ(placeholders(value.get<std::string>()), placeholders(key))
                << "\"" << key << "\" -> \"" << value.get<std::string>() << "\"";
        }
    }
}

// A text that sends the user to another screen, tab or section names it by the title that
// screen shows in the same language ("Paramètres", not "Réglages"), in any case and form of
// the sentence.
TEST_F(InterfaceTexts, TextsNamingAScreenUseItsTitle) {
    const std::map<std::string, std::vector<std::string>> naming{
        {"Select a language in Settings → System", {"Settings", "System"}},
        {"Go to Settings", {"Settings"}},
        {"Enable in Settings", {"Settings"}},
        {"Settings...", {"Settings"}},
        {"AI Enhance is not enabled. Styles will take effect once you enable it in Settings.",
         {"AI Enhance", "Settings"}},
        {"Enable AI Enhance", {"AI Enhance"}},
    };
    // A text that points somewhere is in the list above.
    const std::regex pointing(R"(\b(in|to) (Settings|Home|Style|Transforms|History|About)\b|→)");
    for (const auto& [key, text] : Localization::loadTable("de")) {
        const std::string english = key.toStdString();
        if (std::regex_search(english, pointing)) {
            EXPECT_TRUE(naming.contains(english)) << "\"" << english << "\" names a screen";
        }
    }
    for (const UILanguage language : UILanguages::allCases) {
        const std::string code(rawValue(language));
        if (code == "en") {
            continue;
        }
        const auto table = Localization::loadTable(code);
        const auto in = [&](const std::string& english) {
            const auto found = table.find(QString::fromStdString(english));
            return found == table.end() ? QString() : found->second;
        };
        for (const auto& [english, titles] : naming) {
            const QString text = in(english);
            for (const std::string& title : titles) {
                EXPECT_TRUE(!in(title).isEmpty() && text.contains(in(title), Qt::CaseInsensitive))
                    << code << ": \"" << text.toStdString() << "\" does not name \""
                    << in(title).toStdString() << "\" (" << title << ")";
            }
        }
    }
}

// The names a Linux desktop does not use: the components the Linux wording renames, and the
// other system's key names and signs (Qt's "Meta" is the Super key).
TEST_F(InterfaceTexts, NoTableNamesWhatTheLinuxWordingReplaces) {
    const std::vector<std::string> foreign{
        "Apple",   "macOS", "Mac ", "Finder", "Dock",   "Keychain", "System Settings",
        "Command", "Cmd",   "Meta", "\u2318", "\u2325", "\u2303"};
    for (const UILanguage language : UILanguages::allCases) {
        const std::string code(rawValue(language));
        SCOPED_TRACE(code);
        for (const auto& [key, value] : Localization::loadTable(code)) {
            const std::string text = value.toStdString();
            for (const auto& name : foreign) {
                EXPECT_TRUE(text.find(name) == std::string::npos)
                    << "\"" << key.toStdString() << "\" -> \"" << text << "\" says " << name;
            }
        }
    }
}

// The caps of a hotkey, the hint that lists the modifiers and the shortcuts Qt writes in menus
// name the keys from one table, as the desktop of that language does.
TEST_F(InterfaceTexts, CapsHintsAndMenusNameTheModifierKeysAlike) {
    const char* hint = "Use at least one modifier (Super, Alt, Shift, Ctrl) plus a key.";
    struct Row {
        const char* language;
        std::vector<std::string> names;  // Super, Alt, Shift, Ctrl
    };
    const std::vector<Row> rows{
        {"en", {"Super", "Alt", "Shift", "Ctrl"}}, {"de", {"Super", "Alt", "Umschalt", "Strg"}},
        {"fr", {"Super", "Alt", "Maj", "Ctrl"}},   {"es", {"Super", "Alt", "Mayús", "Ctrl"}},
        {"ja", {"Super", "Alt", "Shift", "Ctrl"}}, {"zh-Hant", {"Super", "Alt", "Shift", "Ctrl"}},
    };
    const std::vector<Modifier::Kind> kinds{Modifier::Kind::command, Modifier::Kind::option,
                                            Modifier::Kind::shift, Modifier::Kind::control};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        Localization::apply(row.language);
        const std::string shownHint = localized(hint).toStdString();
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            EXPECT_EQ(linuxKeyName(kinds[i]), row.names[i]);
            EXPECT_NE(shownHint.find(row.names[i]), std::string::npos) << shownHint;
        }
        EXPECT_EQ(QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_V)
                      .toString(QKeySequence::NativeText)
                      .toStdString(),
                  row.names[0] + "+" + row.names[2] + "+V");
        EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)
                      .toString(QKeySequence::NativeText)
                      .toStdString(),
                  row.names[3] + "+" + row.names[1] + "+K");
    }
    // Every other table agrees with itself.
    for (const UILanguage language : UILanguages::allCases) {
        const std::string code(rawValue(language));
        Localization::apply(code);
        const std::string shownHint = localized(hint).toStdString();
        for (const auto kind : kinds) {
            EXPECT_NE(shownHint.find(linuxKeyName(kind)), std::string::npos)
                << code << ": " << shownHint;
        }
    }
}

TEST(InterfaceTextPlaceholders, AreFoundInEveryStyleTheTextsUse) {
    using List = std::vector<std::string>;
    const std::vector<std::pair<std::string, List>> cases{
        {"Quit", {}},
        {"Volume 100%", {}},
        {"Downloading… %lld%%", {"%lld"}},
        {"%lld of %lld language slots used", {"%lld", "%lld"}},
        {"%2$lld Plätze, %1$lld belegt", {"%lld", "%lld"}},
        {"Failed: %@. Tap to retry.", {"%@"}},
        {"Dictova %1 is now available—you have %2.", {"%1", "%2"}},
        {"Sie haben %2, Dictova %1 ist da.", {"%1", "%2"}},
        {"%s at %d, %ld bytes", {"%d", "%ld", "%s"}},
        {"Hello {name}", {"{name}"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(placeholders(text), expected) << text;
    }
    // What the table check tells apart.
    EXPECT_NE(placeholders("Failed: %@. Tap to retry."), placeholders("Fehlgeschlagen."));
    EXPECT_NE(placeholders("Paste Last Transcript (%1)"), placeholders("Einfügen (%2)"));
    EXPECT_NE(placeholders("Downloading… %lld%%"), placeholders("Lädt… %@%%"));
}

}  // namespace
}  // namespace dictova::gallery
