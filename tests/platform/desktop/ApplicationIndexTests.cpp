// The installed-applications index over desktop entries in temporary XDG folders.
#include "platform/desktop/ApplicationIndex.h"

#include <gtest/gtest.h>

#include <map>

#include "core/catalog/AppCategory.h"
#include "support/TemporaryFolder.h"

namespace dictova::desktop {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;
using testing::writeFile;

// The sample mixes LF and CRLF line ends, spaces around "=" and a space after the name, and ends
// with an action group that has a Name and Icon of its own. The expected entry shows that "\s" is
// decoded to a space, outer blanks are dropped and the later group's keys do not replace those of
// the main group.
TEST(DesktopEntry, ReadsNameIconAndWindowClassOfTheMainGroup) {
    const auto parsed = parseDesktopEntry(
        "# comment\n[Desktop Entry]\r\nType=Application\nName = Text\\sEditor \nIcon=ed\n"
        "StartupWMClass=Ed\nNoDisplay=false\n[Desktop Action new]\nName=New Window\nIcon=x\n",
        "org.example.Ed");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (DesktopEntry{"org.example.Ed", "Text Editor", "ed", "Ed", true}));

    struct Row {
        const char* text;
        bool parsed;
        bool shown;
    };
    // The two flags are separate outcomes. Text that gives no entry at all has parsed false, while
    // an entry that must not be listed is still returned with shown false, so its id remains known
    // to the caller.
    const Row rows[] = {
        {"[Desktop Entry]\nType=Application\nName=A\nNoDisplay=true\n", true, false},
        {"[Desktop Entry]\nType=Application\nName=A\nHidden=true\n", true, false},
        {"[Desktop Entry]\nHidden=true\n", true, false},  // deletes the id, nameless
        {"[Desktop Entry]\nType=Link\nName=A\nURL=https://example.org\n", true, false},
        {"[Desktop Entry]\nName=A\n", true, false},  // no Type: not an application
        {"[Desktop Entry]\nType=Application\nIcon=a\n", false, false},
        {"[Other]\nType=Application\nName=A\n[Desktop Entry]\nName=B\n", false, false},
        {"", false, false},
        {"[Desktop Entry]\nType=Application\nName=\n", false, false},
        {"\xff\xfe[Desktop Entry\n=\n==\nName", false, false},
    };
    for (const auto& row : rows) {
        const auto entry = parseDesktopEntry(row.text, "id");
        EXPECT_EQ(entry.has_value(), row.parsed) << row.text;
        // The shown column has a meaning only for rows that parse; in the others its false is a
        // filler.
        if (entry) {
            EXPECT_EQ(entry->shown, row.shown) << row.text;
        }
    }
    // The id comes from the path below the applications folder, not from the file name alone:
    // "kde4/okular.desktop" loses its suffix and its slash becomes a dash.
    EXPECT_EQ(
        desktopFileId("/usr/share/applications", "/usr/share/applications/kde4/okular.desktop"),
        "kde4-okular");
}

TEST(ApplicationIndexFolders, FollowTheXdgVariables) {
    struct Row {
        std::map<std::string, std::string> environment;
        std::vector<std::filesystem::path> folders;
    };
    // The order of the folders is part of the result, with the user's folder first. In "::rel:/a"
    // the pieces are empty, empty, "rel" and "/a", so one folder is left and the defaults are not
    // added. A wholly empty XDG_DATA_DIRS does bring the defaults back, and without HOME and
    // XDG_DATA_HOME there is no user folder.
    const Row rows[] = {
        {{{"HOME", "/home/u"}},
         {"/home/u/.local/share/applications", "/usr/local/share/applications",
          "/usr/share/applications"}},
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_DATA_DIRS", "/a:/b/"}},
         {"/data/applications", "/a/applications", "/b/applications"}},
        // Empty and relative values are ignored.
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_DATA_DIRS", "::rel:/a"}},
         {"/home/u/.local/share/applications", "/a/applications"}},
        {{{"XDG_DATA_DIRS", ""}}, {"/usr/local/share/applications", "/usr/share/applications"}},
    };
    for (const auto& row : rows) {
        // The environment is passed in as a function, so the rows need not change the variables of
        // the test process. An unset variable is nullopt, which keeps it distinct from one set to
        // an empty string, as in the last row.
        const auto folders = ApplicationIndex::applicationFolders(
            [&](const char* name) -> std::optional<std::string> {
                const auto found = row.environment.find(name);
                return found == row.environment.end() ? std::nullopt : std::optional(found->second);
            });
        EXPECT_EQ(folders, row.folders);
    }
}

// Gives each test a private system folder filled with the fixture entries, a user folder that does
// not exist yet, and an executor that the test itself has to run before notifications arrive.
class ApplicationIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(DICTOVA_TEST_FIXTURES) / "applications")) {
            // The tests work on copies because they delete and add entries.
            std::filesystem::copy_file(entry.path(), system_ / entry.path().filename());
        }
    }

    bool waitFor(const std::function<bool()>& done) { return main_->runUntil(done, 10s); }

    // Must stay the first member: the initializers of home_ and system_ below read its path, and
    // members are initialized in the order of declaration.
    TemporaryFolder root_;
    std::filesystem::path home_ = root_.path() / "home" / "applications";
    // Created while the member is initialized, since the copying in SetUp needs an existing
    // folder.
    std::filesystem::path system_ = [this] {
        auto folder = root_.path() / "share" / "applications";
        std::filesystem::create_directories(folder);
        return folder;
    }();
    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
};

// Keeps the order of the entries, so a comparison with a list of names checks the sorting too.
std::vector<std::string> names(const std::vector<DesktopEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.name);
    }
    return result;
}

TEST_F(ApplicationIndexTest, FindsTheShownEntriesAndSeesNewOnes) {
    ApplicationIndex index({home_, system_}, main_);
    int changes = 0;
    auto subscription = index.subscribe([&] { ++changes; });
    // The first scan is also announced as a change, so the list is read only after that
    // notification.
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(names(index.applications()),
              (std::vector<std::string>{"Evolution", "KMail", "Slack", "Thunderbird",
                                        "Visual Studio Code"}))
        << "five of six: Geary has NoDisplay";

    struct Lookup {
        const char* identifier;
        const char* name;  // empty: not found
    };
    const Lookup lookups[] = {
        {"org.mozilla.Thunderbird", "Thunderbird"},
        {"org.mozilla.thunderbird.desktop", "Thunderbird"},
        {"thunderbird", "Thunderbird"},  // its StartupWMClass
        {"Code", "Visual Studio Code"},
        {"org.gnome.Geary", ""},
        {"", ""},
        {"nothing", ""},
    };
    for (const auto& lookup : lookups) {
        const auto found = index.find(lookup.identifier);
        EXPECT_EQ(found ? found->name : std::string(), lookup.name) << lookup.identifier;
    }
    // The app-category table's Linux names reach the entries.
    const auto mail = index.findFirst(AppCategories::linuxIdentifiers(AppCategory::email));
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->icon, "org.mozilla.Thunderbird");

    // A new entry in the user's folder (made after the index started) hides the system's
    // entry of the same id and adds itself.
    std::filesystem::create_directories(home_);
    writeFile(home_ / "slack.desktop", "[Desktop Entry]\nType=Application\nName=Slack Beta\n");
    writeFile(home_ / "org.gnome.Fractal.desktop",
              "[Desktop Entry]\nType=Application\nName=Fractal\nIcon=fractal\n");
    // Waits for both effects, because the files are written one after the other and a rescan may
    // run between them. Seeing Fractal alone would not prove that the new Slack entry was read.
    ASSERT_TRUE(waitFor([&] {
        return index.find("org.gnome.Fractal").has_value() &&
               index.find("slack")->name == "Slack Beta";
    }));
    // Five entries plus Fractal make six; Slack Beta takes the place of Slack and adds nothing to
    // the count.
    EXPECT_EQ(index.applications().size(), 6u);

    // A removed entry goes.
    std::filesystem::remove(system_ / "code.desktop");
    ASSERT_TRUE(waitFor([&] { return !index.find("Code").has_value(); }));
    // A lower bound, as the two files written above may be reported together or apart: one change
    // for the first scan, at least one for the additions and one for the removal.
    EXPECT_GE(changes, 3);
}

TEST_F(ApplicationIndexTest, UnreadableAndOversizedEntriesAreSkipped) {
    // The head of the file is a valid entry and the filler is 2 << 20 = 2,097,152 characters of
    // comment, so only the size can be the reason for skipping it.
    writeFile(system_ / "huge.desktop",
              "[Desktop Entry]\nType=Application\nName=Huge\n" + std::string(2 << 20, '#'));
    std::filesystem::create_directories(system_ / "folder.desktop");
    std::filesystem::create_symlink(system_ / "missing-target", system_ / "dangling.desktop");
    // Called directly, without an index or executor. The second folder does not exist and must add
    // nothing, rather than fail the scan.
    const auto entries = ApplicationIndex::scan({system_, root_.path() / "missing"});
    EXPECT_EQ(entries.size(), 5u);
}

}  // namespace
}  // namespace dictova::desktop
