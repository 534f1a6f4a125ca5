// The main window and the onboarding window on Qt's offscreen platform, bound to a real store:
// what they show for a state, what they send, and a picture of each for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "arch/MainExecutor.h"
#include "arch/Store.h"
#include "clients/app_events/AppEventsClient.h"
#include "features/app/AppFeature.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MenuBarMenu.h"
#include "ui/app/OnboardingWindow.h"
#include "ui/common/Localization.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova::testing {
namespace {

using Tab = AppFeature::ActiveTab;

// The application lives for the test program and goes before the exit handlers run: Qt's own
// clean-up at exit would otherwise find its caches already gone.
class QtEnvironment : public ::testing::Environment {
  public:
    // gtest calls this after main has started and before the first test, so no widget is made
    // without an application.
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    // QApplication keeps references to argc and argv, so they are members that outlive it, not
    // locals of SetUp. The name sits in a writable array because argv holds plain char pointers,
    // and the list ends in null as main's does.
    int argc_ = 1;
    char name_[32] = "dictova-app-windows-tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
// gtest takes ownership of the environment and deletes it, hence release(). The variable exists
// for its initialiser, which registers the environment before main runs.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtEnvironment>().release());

// Shows the widget and lets pending events run, so that layout is done before the picture is
// taken. A picture that can't be written fails the test but does not stop it, and the widget stays
// shown afterwards.
void saveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = DICTOVA_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    widget.show();
    QApplication::processEvents();
    const auto file = folder / (name + ".png");
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(file.string()))) << file;
}

// An item of the tray menu as Qt draws it: the title, and what its shortcut column shows (the
// text after a tab, else Qt's own writing of the item's shortcut).
std::string titleOf(const QAction& item) {
    // Without a tab the first section is the whole text, so "Quit" and "Quit\tStrg+Q" both give
    // "Quit".
    return item.text().section(u'\t', 0, 0).toStdString();
}
std::string shortcutColumn(const QAction& item) {
    const QString text = item.text();
    const auto tab = text.indexOf(u'\t');
    // For "Quit\tStrg+Q" the tab is at 4 and mid(5) gives "Strg+Q". A tab with nothing after it
    // gives an empty column and does not fall back to the shortcut.
    return (tab >= 0 ? text.mid(tab + 1) : item.shortcut().toString(QKeySequence::NativeText))
        .toStdString();
}

// Gives each test a fresh home, a main executor drained by hand and, after makeStore(), a store.
// Tests that need just the tray menu skip makeStore() and leave the store null, since the menu
// reads the shared history and settings directly.
class AppWindowsTest : public ::testing::Test {
  protected:
    ~AppWindowsTest() override {
        // The store goes first, while the executor, its scope and the home still exist, and only
        // then are the shared values reset. Windows are locals of the test body, so they are gone
        // before the store they are bound to.
        store.reset();
        resetSharedValuesForTesting();
    }
    void makeStore() {
        Dependencies dependencies = Dependencies::test();
        AppEventsClient events;
        // Events posted by the features are swallowed here, so the tests can send actions without
        // anything outside hearing of them.
        events.post = [](AppEvent) {};
        dependencies.set(events);
        store = std::make_unique<Store<AppFeature>>(AppFeature::State{}, dependencies, executor);
    }
    // Finds the label by its object name at any depth. A missing label gives an empty string, so a
    // comparison fails with a message instead of dereferencing null.
    std::string pageTitle(MainWindow& window) {
        auto* title = window.findChild<QLabel*>("pageTitle");
        return title ? title->text().toStdString() : "";
    }

    // Members are destroyed in reverse order, so the home outlasts everything below it. The scope
    // must also stay after the executor, which it is initialised from.
    TestHome home;
    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor scope{executor};
    std::unique_ptr<Store<AppFeature>> store;
};

// Follows one window through a press in the sidebar and two tab changes sent to the store. The
// executor is never drained here, so state, highlight and page must all change within the call
// that causes them.
TEST_F(AppWindowsTest, MainWindowFollowsTheActiveTabAndRecreatesPages) {
    makeStore();
    int made = 0;
    // Slots are indexed by the tab's enum value. Just two are filled; the Settings step below
    // still expects a titled page, so the window must cope with an empty slot.
    std::array<MainWindow::PageFactory, 6> factories;
    factories[static_cast<int>(Tab::remappings)] = [&made](const Store<AppFeature>&) {
        ++made;
        return MainWindow::placeholderPage("Transforms");
    };
    // A page that sends an action while it is built (as pages starting their task do) is
    // built once, not again from the render its own action causes.
    int homeMade = 0;
    factories[static_cast<int>(Tab::home)] = [&homeMade](const Store<AppFeature>& app) {
        ++homeMade;
        app.send(AppFeature::SetActiveTab{Tab::home});
        return MainWindow::placeholderPage("Home");
    };
    MainWindow window(*store, factories);
    EXPECT_EQ(homeMade, 1);
    EXPECT_EQ(window.size(), QSize(700, 700));
    EXPECT_EQ(window.sidebar().count(), 6);
    EXPECT_EQ(window.sidebar().currentRow(), 0);
    EXPECT_EQ(pageTitle(window), "Home");

    // A press on the Transforms row.
    window.sidebar().setCurrentRow(static_cast<int>(Tab::remappings));
    // The row number was the enum value cast to int, so this also holds the sidebar's row order to
    // the order of the enum.
    EXPECT_EQ(store->state().activeTab, Tab::remappings);
    EXPECT_EQ(pageTitle(window), "Transforms");
    EXPECT_EQ(made, 1);

    // Another feature asks for the settings: the highlight and the page follow, no input.
    store->send(AppFeature::Home{HomeFeature::NavigateToSettings{}});
    EXPECT_EQ(window.sidebar().currentRow(), static_cast<int>(Tab::settings));
    EXPECT_EQ(pageTitle(window), "Settings");

    // Back to Transforms: its page is made afresh.
    QWidget* before = window.page();
    store->send(AppFeature::SetActiveTab{Tab::remappings});
    // The count is what proves a fresh Transforms page. The pointer saved above is the Settings
    // page that was showing, so its inequality proves just that the page was replaced; it is
    // compared and not dereferenced.
    EXPECT_EQ(made, 2);
    EXPECT_NE(window.page(), before);
}

TEST_F(AppWindowsTest, MainWindowPictureOfEveryTab) {
    makeStore();
    // No factories are passed, so the pictures show the pages the window makes by itself.
    MainWindow window(*store);
    for (const auto& tab : mainWindowTabs()) {
        store->send(AppFeature::SetActiveTab{tab.tab});
        EXPECT_EQ(pageTitle(window), tab.title);
        // The raw value of the tab becomes part of the file name, which keeps one picture from
        // overwriting another.
        saveScreenshot(window, std::string("main-window-") + std::string(rawValue(tab.tab)));
    }
}

TEST_F(AppWindowsTest, OnboardingShowsThirteenLanguagesAndContinueCompletes) {
    makeStore();
    // The window gets a scoped view of the store, yet its choice is checked below in the state of
    // the whole app, which shows that the scope writes through to its parent.
    OnboardingWindow window(store->scope(AppFeature::onboardingScope()));
    EXPECT_EQ(window.size(), QSize(620, 720));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    // Fatal on purpose: the loop below indexes the cells up to 12 and would run past the end of a
    // shorter list.
    ASSERT_EQ(window.cells().size(), 13u);
    const std::vector<std::string> names{"繁體中文",
                                         "English",
                                         "日本語",
                                         "한국어",
                                         "Deutsch",
                                         "Español",
                                         "Tiếng Việt",
                                         "Français",
                                         "हिन्दी",
                                         "ไทย",
                                         "Bahasa Indonesia",
                                         "Português (Brasil)",
                                         "Português (Portugal)"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only the end of the text is compared, so a cell may carry something ahead of the
        // language's name. The list above also fixes the order of the cells.
        EXPECT_TRUE(window.cells()[i]->text().toStdString().ends_with(names[i]))
            << window.cells()[i]->text().toStdString();
    }
    saveScreenshot(window, "onboarding");

    // The screen speaks the stored interface language until Continue stores the choice.
    dictovaSettings().withLock([](DictovaSettings& s) { s.uiLanguage = "de"; });
    // Started after "de" is stored and kept in a variable past the Continue press, because the
    // later change to Japanese has to be followed too.
    auto following = Localization::follow(dictovaSettings());
    // Qt posts the language change to top-level windows as events, so labels keep their old text
    // until the events are processed.
    QApplication::processEvents();
    const auto title = [&] { return window.findChild<QLabel*>("title")->text().toStdString(); };
    const std::string german =
        Localization::loadTable("de").at("Choose Your Language").toStdString();
    EXPECT_EQ(title(), german);

    window.cells()[2]->click();  // Japanese
    EXPECT_EQ(store->state().onboarding.selectedLanguage, UILanguage::ja);
    EXPECT_TRUE(window.cells()[2]->isChecked());
    // Exactly one checked cell means that picking a language also clears the earlier pick.
    EXPECT_EQ(std::count_if(window.cells().begin(), window.cells().end(),
                            [](QPushButton* cell) { return cell->isChecked(); }),
              1);
    // Pending events run first, so a screen that switched language on the pick alone would be
    // caught by the next line.
    QApplication::processEvents();
    EXPECT_EQ(title(), german);
    window.continueButton().click();
    EXPECT_EQ(dictovaSettings().get().uiLanguage, "ja");
    EXPECT_TRUE(dictovaSettings().get().hasCompletedOnboarding);
    // The settings already hold "ja" straight after the click, but the title needs two more steps:
    // the executor runs the queued reaction to the change, then Qt delivers the language change to
    // the window.
    executor->runPending();
    QApplication::processEvents();
    EXPECT_EQ(title(), Localization::loadTable("ja").at("Choose Your Language").toStdString());
    // The language belongs to the application, which all tests in this program share. Without this
    // line later tests would find Japanese texts where they expect English.
    Localization::apply("en");
}

// The globe above the title is the symbol table's globe, 56 points, in the accent colour.
TEST_F(AppWindowsTest, OnboardingGlobeIsTheSymbolInTheAccentColour) {
    makeStore();
    OnboardingWindow window(store->scope(AppFeature::onboardingScope()));
    const QPixmap pixmap = window.globe().pixmap();
    ASSERT_FALSE(pixmap.isNull());
    // The size is compared after division by the device pixel ratio: at a ratio of 2, a pixmap of
    // 112 pixels still counts as 56 points.
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(),
              QSize(OnboardingWindow::globeSize, OnboardingWindow::globeSize));
    const QImage image = pixmap.toImage();
    const QColor accent = ViewKitStyle::accent();
    int opaque = 0;
    int otherColour = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Soft edges are skipped, so only nearly opaque pixels are judged by colour.
            if (pixel.alpha() < 250)
                continue;
            ++opaque;
            // Premultiplied edges round a step or two off the colour.
            const bool isAccent = std::abs(pixel.red() - accent.red()) <= 8 &&
                                  std::abs(pixel.green() - accent.green()) <= 8 &&
                                  std::abs(pixel.blue() - accent.blue()) <= 8;
            // One channel more than 8 away is enough to count as another colour: with an accent
            // red of 100, values from 92 to 108 pass.
            otherColour += isAccent ? 0 : 1;
        }
    }
    // Guards the next check, which an empty or fully transparent picture would pass with a count
    // of zero.
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(otherColour, 0);
    EXPECT_TRUE(window.globe().text().isEmpty()) << "no emoji stands in for the symbol";
}

TEST_F(AppWindowsTest, TrayMenuFollowsHistoryAndSettings) {
    std::vector<std::string> pasted;
    MenuBarMenu::Handlers handlers;
    handlers.paste = [&](const std::string& text) { pasted.push_back(text); };
    MenuBarMenu menu(transcriptionHistory(), dictovaSettings(), handlers);
    // Separators are listed as "-", so the comparisons also fix where the dividing line stands.
    const auto titles = [&] {
        std::vector<std::string> list;
        for (QAction* action : menu.menu().actions()) {
            list.push_back(action->isSeparator() ? "-" : titleOf(*action));
        }
        return list;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Check for Updates…", "Paste Last Transcript",
                                                  "Settings...", "-", "Quit"}));
    EXPECT_EQ(shortcutColumn(menu.settingsItem()), "Ctrl+,");
    EXPECT_EQ(shortcutColumn(menu.quitItem()), "Ctrl+Q");
    EXPECT_EQ(shortcutColumn(menu.pasteLastItem()), "Alt+Shift+V") << "the default shortcut";
    EXPECT_FALSE(menu.pasteLastItem().isEnabled());
    // Qt ignores a trigger on a disabled action, so the handler must not run while there is no
    // transcript.
    menu.pasteLastItem().trigger();
    EXPECT_TRUE(pasted.empty());

    Transcript newest;
    newest.text = " Hello world ";
    transcriptionHistory().set(TranscriptionHistory{{newest}});
    dictovaSettings().withLock([](DictovaSettings& s) {
        s.pasteLastTranscriptHotkey = HotKey{Key::p, Modifiers{Modifier::control}};
    });
    // Both the new history and the new hotkey reach the menu through the executor; until it is
    // drained the items still show the old state.
    executor->runPending();
    EXPECT_EQ(titleOf(menu.pasteLastItem()), "Paste Last Transcript (Hello world)");
    EXPECT_TRUE(menu.pasteLastItem().isEnabled());
    // Checks the shortcut set on the action itself, while the next line checks what the column
    // displays. The two can differ when the title carries its own text after a tab.
    EXPECT_EQ(menu.pasteLastItem().shortcut().toString().toStdString(), "Ctrl+P");
    EXPECT_EQ(shortcutColumn(menu.pasteLastItem()), "Ctrl+P");
    menu.pasteLastItem().trigger();
    // The title shows the trimmed words, but the handler receives the transcript with its outer
    // spaces intact.
    EXPECT_EQ(pasted, std::vector<std::string>{" Hello world "});
}

// A new interface language reaches every open window at once, and going back to English shows
// the English texts again. The tray menu sits in the desktop's panel and keeps the desktop's
// language (English here, French below) whatever the interface language is.
TEST_F(AppWindowsTest, WindowsFollowTheInterfaceLanguageAndTheTrayMenuTheDesktops) {
    // Set before the tray is built, and for all four variables, so the language of the machine
    // running the test has no influence.
    testing::ScopedEnvironment desktop({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}, "C");
    makeStore();
    Transcript newest;
    newest.text = "Hallo Welt";
    transcriptionHistory().set(TranscriptionHistory{{newest}});
    MainWindow main(*store);
    store->send(AppFeature::SetActiveTab{Tab::history});
    OnboardingWindow onboarding(store->scope(AppFeature::onboardingScope()));
    // The history was filled before the tray was made, so its title has the preview from the start
    // and no drain is needed. The handlers stay empty because no item is triggered.
    MenuBarMenu tray(transcriptionHistory(), dictovaSettings(), {});
    const auto shown = [&] {
        // The order is page title, sidebar rows, onboarding texts, then tray items. "History"
        // therefore appears twice in the list below: as the title of the open page and as a row.
        std::vector<std::string> texts{pageTitle(main)};
        for (int row = 0; row < main.sidebar().count(); ++row) {
            texts.push_back(main.sidebar().item(row)->text().toStdString());
        }
        texts.push_back(onboarding.findChild<QLabel*>("title")->text().toStdString());
        texts.push_back(onboarding.continueButton().text().toStdString());
        for (QAction* action : tray.menu().actions()) {
            if (!action->isSeparator()) {
                texts.push_back(titleOf(*action));
            }
        }
        return texts;
    };
    const std::vector<std::string> english{"History",
                                           "Home",
                                           "Settings",
                                           "Style",
                                           "Transforms",
                                           "History",
                                           "About",
                                           "Choose Your Language",
                                           "Continue",
                                           "Check for Updates…",
                                           "Paste Last Transcript (Hallo Welt)",
                                           "Settings...",
                                           "Quit"};
    EXPECT_EQ(shown(), english);

    // The table translates the tray's titles as well, so their staying English below shows that
    // the tray passes over the application's translator, not that a translation was lacking.
    DictovaTranslator german("de",
                             {{"Home", "Start"},
                              {"Settings", "Einstellungen"},
                              {"Style", "Stil"},
                              {"Transforms", "Umwandlungen"},
                              {"History", "Verlauf"},
                              {"About", "Über"},
                              {"Choose Your Language", "Sprache wählen"},
                              {"Continue", "Weiter"},
                              {"Check for Updates…", "Nach Aktualisierungen suchen …"},
                              {"Paste Last Transcript (%1)", "Letzte Abschrift einfügen (%1)"},
                              {"Settings...", "Einstellungen …"},
                              {"Quit", "Beenden"}});
    QCoreApplication::installTranslator(&german);
    QApplication::processEvents();
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Verlauf", "Start", "Einstellungen", "Stil", "Umwandlungen", "Verlauf",
                           "Über", "Sprache wählen", "Weiter", "Check for Updates…",
                           "Paste Last Transcript (Hallo Welt)", "Settings...", "Quit"}));

    // On a French desktop the tray speaks French from its table, the windows still German.
    {
        // Only LANGUAGE changes; the other three variables still say "C", so LANGUAGE alone must
        // decide. A second tray is built because the first was made under the old environment.
        testing::ScopedEnvironment french("LANGUAGE", "fr_FR");
        MenuBarMenu frenchTray(transcriptionHistory(), dictovaSettings(), {});
        std::vector<std::string> trayTitles;
        for (QAction* action : frenchTray.menu().actions()) {
            if (!action->isSeparator()) {
                trayTitles.push_back(titleOf(*action));
            }
        }
        const auto table = Localization::loadTable("fr");
        // Stops the test here if the French table lacks the key, before at() is asked for it.
        ASSERT_TRUE(table.contains("Quit"));
        EXPECT_EQ(trayTitles.back(), table.at("Quit").toStdString());
        EXPECT_EQ(trayTitles.front(), table.at("Check for Updates…").toStdString());
        EXPECT_EQ(pageTitle(main), "Verlauf");
    }

    QCoreApplication::removeTranslator(&german);
    // Removing the translator also reaches the windows as posted events, so the English texts
    // return after this call.
    QApplication::processEvents();
    EXPECT_EQ(shown(), english);
}

// The tray names the keys of its shortcuts as its titles do, in the desktop's language: on a
// German desktop "Strg" and "Umschalt" whatever language the windows speak, and the windows'
// menus keep the interface language's names.
TEST_F(AppWindowsTest, TheTrayNamesTheKeysOfItsShortcutsInTheDesktopsLanguage) {
    // Three languages are kept apart here: German for the desktop, Chinese for the interface, and
    // English key names where Qt writes a shortcut by itself.
    testing::ScopedEnvironment desktop({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}, "de");
    Localization::apply("zh-Hant");
    Transcript newest;
    newest.text = "Hallo Welt";
    transcriptionHistory().set(TranscriptionHistory{{newest}});
    MenuBarMenu tray(transcriptionHistory(), dictovaSettings(), {});
    dictovaSettings().withLock([](DictovaSettings& s) {
        s.pasteLastTranscriptHotkey = HotKey{Key::v, Modifiers{Modifier::option, Modifier::shift}};
    });
    // The hotkey was stored after the tray was built, so the item takes it over when the executor
    // is drained.
    executor->runPending();

    const auto german = Localization::loadTable("de");
    EXPECT_EQ(titleOf(tray.quitItem()), german.at("Quit").toStdString());
    EXPECT_EQ(shortcutColumn(tray.quitItem()), "Strg+Q");
    EXPECT_EQ(shortcutColumn(tray.settingsItem()), "Strg+,");
    EXPECT_EQ(shortcutColumn(tray.pasteLastItem()), "Alt+Umschalt+V");
    // An item without a shortcut has an empty column.
    EXPECT_EQ(shortcutColumn(tray.checkForUpdatesItem()), "");
    // Qt looks up key names through the application's translators. This sequence, made outside the
    // tray, must not come out as "Alt+Umschalt+V", or the German names would have leaked into the
    // whole program.
    EXPECT_EQ(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_V)
                  .toString(QKeySequence::NativeText)
                  .toStdString(),
              "Alt+Shift+V")
        << "the windows' menus speak the interface language";
    // Puts the shared application back to English for the tests that follow.
    Localization::apply("en");
}

}  // namespace
}  // namespace dictova::testing
