// The login item as an XDG autostart entry, alone and behind the settings switch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "app/live/login_item/LoginItemClientLive.h"
#include "arch/TestStore.h"
#include "clients/app_events/AppEventsClient.h"
#include "core/log/LogCapture.h"
#include "features/settings/SettingsFeature.h"
#include "platform/desktop/AutostartEntry.h"
#include "support/TestHome.h"

namespace dictova::testing {
namespace {

using desktop::AutostartEntry;

class AutostartTest : public ::testing::Test {
  protected:
    // This body runs before the home member is destroyed, so the folder made read-only by one test
    // is writable again by then. The reset keeps a login setting stored by one test from reaching
    // the next.
    ~AutostartTest() override {
        ::chmod(autostart().c_str(), 0755);
        resetSharedValuesForTesting();
    }
    std::filesystem::path autostart() const { return home.home() / ".config" / "autostart"; }
    std::filesystem::path entryFile() const { return autostart() / "com.dictova.macos.desktop"; }

    TestHome home;
};

TEST_F(AutostartTest, ExecQuotesThePathAsDesktopEntriesRequire) {
    struct Row {
        std::string path;
        std::string exec;
    };
    // Two layers of escaping add up. Quoting puts a backslash before a double quote, "$", a
    // backtick and a backslash, and then each backslash is doubled for the entry's string format.
    // A quote thus gets two backslashes before it, and a single backslash becomes four. A percent
    // sign is doubled because Exec uses it for field codes.
    const Row rows[] = {
        {"/usr/bin/dictova", R"("/usr/bin/dictova")"},
        {"/opt/My Apps/dictova", R"("/opt/My Apps/dictova")"},
        {R"(/opt/a"b/$x/`c`/dictova)", R"("/opt/a\\"b/\\$x/\\`c\\`/dictova")"},
        {R"(/opt/back\slash/100%/dictova)", R"("/opt/back\\\\slash/100%%/dictova")"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AutostartEntry::execValue(row.path), row.exec) << row.path;
    }
    // A line break would end the Exec line inside the file, so such a path is refused instead of
    // escaped.
    EXPECT_THROW(AutostartEntry::execValue("/opt/line\nbreak"), std::runtime_error);
}

TEST_F(AutostartTest, TheEntryIsWrittenAndRemoved) {
    const AutostartEntry entry("com.dictova.macos", "Dictova");
    EXPECT_EQ(entry.path(), entryFile());
    EXPECT_FALSE(entry.isInstalled());
    entry.install("/opt/My Apps/dictova");
    EXPECT_TRUE(entry.isInstalled());
    // Compares the whole text, so a changed key, value or order of lines fails here.
    EXPECT_EQ(TestHome::read(entryFile()),
              "[Desktop Entry]\nType=Application\nName=Dictova\nExec=\"/opt/My Apps/dictova\"\n"
              "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    entry.remove();
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
    // Removing an entry that is not there counts as success, so callers need not check first.
    EXPECT_NO_THROW(entry.remove());
}

TEST_F(AutostartTest, TheEntryStartsAFileThatOutlivesThisRun) {
    namespace fs = std::filesystem;
    const fs::path image = home.root() / "Dictova.AppImage";
    TestHome::write(image, "image");
    fs::create_directories(home.root() / "folder");
    const fs::path installed = home.root() / "exe";
    // The links are read but not followed, so their targets need not exist on the test machine.
    fs::create_symlink("/opt/dictova/dictova", installed);
    const fs::path replaced = home.root() / "replaced";
    // Linux adds " (deleted)" to the target of a running program's exe link once its file has been
    // unlinked, for example by an upgrade.
    fs::create_symlink("/opt/dictova/dictova (deleted)", replaced);
    const fs::path unreadable = home.root() / "no-link";

    struct Row {
        const char* name;
        std::optional<std::string> appImage;
        fs::path link;
        std::optional<fs::path> started;  // none: no entry may be written
    };
    // An AppImage path is used only when it is absolute and names an existing file, and then the
    // link does not matter: the second row succeeds with a link that throws on its own further
    // down. The other AppImage values fall back to the link's target.
    const Row rows[] = {
        {"the AppImage, not its temporary mount", image.string(), installed, image},
        {"the AppImage even after an upgrade", image.string(), replaced, image},
        {"no AppImage", std::nullopt, installed, "/opt/dictova/dictova"},
        {"a relative AppImage path", "Dictova.AppImage", installed, "/opt/dictova/dictova"},
        {"an AppImage that is a folder", (home.root() / "folder").string(), installed,
         "/opt/dictova/dictova"},
        {"an AppImage that is gone", (home.root() / "gone").string(), installed,
         "/opt/dictova/dictova"},
        {"a file replaced since the start", std::nullopt, replaced, std::nullopt},
        {"an unreadable link", std::nullopt, unreadable, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A missing AppImage is passed as a null pointer, the form in which getenv reports an
        // unset variable.
        const char* appImage = row.appImage ? row.appImage->c_str() : nullptr;
        if (row.started) {
            EXPECT_EQ(desktop::executableToStart(appImage, row.link), *row.started);
        } else {
            EXPECT_THROW(desktop::executableToStart(appImage, row.link), std::runtime_error);
        }
    }
}

TEST_F(AutostartTest, TheSwitchRegistersAndRemovesTheEntry) {
    TestStore<SettingsFeature> store(SettingsFeature::State{},
                                     [](Dependencies& d) { d.set(liveLoginItemClient()); });
    store.send(SettingsFeature::ToggleOpenOnLogin{true});
    store.finish();
    EXPECT_TRUE(std::filesystem::exists(entryFile()));
    // Only the opening quote and the path are matched, so this check does not depend on what
    // follows the path.
    EXPECT_NE(TestHome::read(entryFile()).find("Exec=\"" + desktop::currentExecutable().string()),
              std::string::npos);
    EXPECT_TRUE(dictovaSettings().get().openOnLogin);

    // A new store with a fresh state turns the switch off, so the removal cannot lean on anything
    // the first store kept in memory of its own.
    TestStore<SettingsFeature> again(SettingsFeature::State{},
                                     [](Dependencies& d) { d.set(liveLoginItemClient()); });
    again.send(SettingsFeature::ToggleOpenOnLogin{false});
    again.finish();
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
    EXPECT_FALSE(dictovaSettings().get().openOnLogin);
}

TEST_F(AutostartTest, AnUnwritableFolderLeavesTheSwitchOffWithALogLine) {
    if (::geteuid() == 0) {
        // root writes through permissions: a file where the folder should be stops it instead.
        TestHome::write(autostart(), "not a folder");
    } else {
        std::filesystem::create_directories(autostart());
        ::chmod(autostart().c_str(), 0555);
    }
    // Has to exist before the action is sent, or the error line would be written before anyone
    // listens.
    LogCapture log(LogCapture::Output::silenced);
    TestStore<SettingsFeature> store(SettingsFeature::State{},
                                     [](Dependencies& d) { d.set(liveLoginItemClient()); });
    store.send(SettingsFeature::ToggleOpenOnLogin{true});
    store.finish();
    // The failure does not escape as an exception: the setting ends up off, in line with the
    // missing entry, and the log carries the reason.
    EXPECT_FALSE(dictovaSettings().get().openOnLogin);
    EXPECT_TRUE(log.contains(LogLevel::error, "Settings", "Failed to register the login item"));
}

}  // namespace
}  // namespace dictova::testing
