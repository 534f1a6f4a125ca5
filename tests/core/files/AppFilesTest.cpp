/*
 * Checks where the application keeps its documents, recordings and temporary files, who may read
 * them, and how files are copied and moved without replacing others. The path functions under test
 * do more than return a path: asking for a document's location also makes the folder and may bring
 * over an older copy from Documents. Each test therefore prepares files and environment variables
 * first and asks for the path afterwards. The fixture's TestHome gives every test a home folder of
 * its own to work in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/files/AppFiles.h"
#include "core/files/FileMoves.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using testing::TestHome;

class AppFilesTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so this is set up before the body runs
    // and gone after it, and no files carry over from one test to the next.
    TestHome home;
};

TEST_F(AppFilesTest, DocumentsLiveInTheApplicationFolderUnderXdgDataHome) {
    EXPECT_EQ(AppFiles::settingsFileURL(), home.appFolder() / "dictova_settings.json");
    EXPECT_EQ(AppFiles::historyFileURL(), home.appFolder() / "transcription_history.json");
    EXPECT_EQ(AppFiles::usageStatsFileURL(), home.appFolder() / "usage_stats.json");
    // Nothing in this body makes the folder, so it must have come into being as a side effect of
    // asking for the paths.
    EXPECT_TRUE(fs::is_directory(home.appFolder()));
}

// An older version made the folders 0755 and the documents 0644: at start they are closed to
// other users, and nothing outside the two folders' own files is touched.
TEST_F(AppFilesTest, WhatOtherUsersCouldReadIsClosedToThem) {
    const fs::path app = home.appFolder();
    const fs::path recordings = app / "Recordings";
    struct Item {
        fs::path path;
        mode_t before;
        mode_t after;
    };
    // Folders are listed before the files inside them. The modes cover what must change and what
    // must not: 0600 and 0400 already give nothing to others, and a file in the models subfolder
    // keeps its 0644.
    const std::vector<Item> items{
        {app, 0755, 0700},
        {recordings, 0775, 0700},
        {app / "transcription_history.json", 0644, 0600},
        {app / "dictova_settings.json", 0600, 0600},
        {recordings / "1700000000.5.wav", 0666, 0600},
        {recordings / "1700000001.5.wav", 0400, 0400},
        {app / "models" / "ggml-small.bin", 0644, 0644},
    };
    for (const auto& item : items) {
        // The expected mode doubles as the kind of item: 0700 stands for a folder, anything else
        // for a file.
        if (item.after == 0700) {
            fs::create_directories(item.path);
        } else {
            TestHome::write(item.path, "x");
        }
    }
    // chmod follows symbolic links, so treating this link like a document would reach a file
    // outside the application folder. It must not show up among the changed paths.
    fs::create_symlink("/etc/hostname", app / "link.json");
    // Modes are set in a second pass, once everything exists, so that the umask can't alter them
    // and the restricted ones don't get in the way of creating files.
    for (const auto& item : items) {
        ASSERT_EQ(::chmod(item.path.c_str(), item.before), 0) << item.path;
    }
    const auto changed = AppFiles::closeToOtherUsers(app);
    // Four of the seven items change. The order is left open, since directory listings come in no
    // fixed order.
    EXPECT_THAT(changed, ::testing::UnorderedElementsAre(app, recordings,
                                                         app / "transcription_history.json",
                                                         recordings / "1700000000.5.wav"));
    for (const auto& item : items) {
        struct stat facts {};
        ASSERT_EQ(::lstat(item.path.c_str(), &facts), 0);
        // The mask 07777 removes the file type bits but keeps the setuid, setgid and sticky bits,
        // so an unexpected one of those would fail the comparison too.
        EXPECT_EQ(facts.st_mode & 07777, item.after) << item.path;
    }
    EXPECT_TRUE(AppFiles::closeToOtherUsers(app).empty()) << "a second start changes nothing";
}

TEST_F(AppFilesTest, ANewApplicationFolderIsTheOwnersAlone) {
    // With this umask a plain mkdir with mode 0777 would give 0755, so a result of 0700 shows that
    // the function narrows the mode itself. The umask belongs to the whole process and is put back
    // right after the call.
    const mode_t previous = ::umask(022);
    const fs::path app = AppFiles::applicationSupportDirectory();
    ::umask(previous);
    struct stat facts {};
    ASSERT_EQ(::stat(app.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
}

TEST_F(AppFilesTest, RelativeOrEmptyXdgDataHomeFallsBackToLocalShare) {
    // The XDG base directory rules treat an empty value as unset and a relative one as invalid, so
    // both lead to the default under the home folder. The unset case follows after the loop.
    for (const char* value : {"", "relative/data"}) {
        ::setenv("XDG_DATA_HOME", value, 1);
        EXPECT_EQ(AppFiles::applicationSupportDirectory(),
                  home.home() / ".local/share/com.dictova.macos")
            << value;
    }
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(AppFiles::applicationSupportDirectory(),
              home.home() / ".local/share/com.dictova.macos");
}

// A program started from a folder with TMPDIR=tmp makes its temporary files under that folder;
// their paths are absolute, so history entries naming them still lead there when read back.
TEST_F(AppFilesTest, ARelativeTemporaryFolderIsResolvedAgainstTheCurrentFolder) {
    // The folder has to exist for its rows to hold: as the "missing" row shows, a TMPDIR that
    // leads nowhere gives /tmp instead.
    fs::create_directories(home.root() / "tmp");
    testing::ScopedCurrentDirectory current(home.root());
    // A null value stands for TMPDIR not being set at all, as opposed to the empty string in the
    // row before it.
    for (const auto& [value, expected] :
         std::vector<std::pair<const char*, fs::path>>{{"tmp", home.root() / "tmp"},
                                                       {"./tmp/", home.root() / "tmp" / ""},
                                                       {home.home().c_str(), home.home()},
                                                       {"missing", "/tmp"},
                                                       {"", "/tmp"},
                                                       {nullptr, "/tmp"}}) {
        SCOPED_TRACE(value ? value : "(unset)");
        testing::ScopedEnvironment tmpdir("TMPDIR", value);
        const fs::path folder = AppFiles::temporaryDirectory();
        EXPECT_TRUE(folder.is_absolute()) << folder;
        // Compares the folders themselves rather than their spelling, so "./tmp/" with its
        // trailing slash still counts as the same place. Both paths must exist for this.
        EXPECT_TRUE(fs::equivalent(folder, expected)) << folder;
    }
}

// Recordings wait in the runtime folder, or without one in a folder the recorder made for its
// run ("dictova-XXXXXX", this run's or an earlier one's, under any TMPDIR); a folder only named
// like one, a link to one or one other users may enter is not the recorder's.
TEST_F(AppFilesTest, RecordingsWaitOnlyInTheRecordersOwnFolders) {
    // The "run" folder is named but not created in this test, and no recording file is written
    // either, so the first row is accepted on its path alone.
    testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", (home.root() / "run").c_str());
    const fs::path tmp = home.root() / "tmp";
    // The mode is set separately because create_directories is subject to the umask and takes no
    // mode.
    auto folder = [&](const fs::path& path, mode_t mode) {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        return path;
    };
    // The six characters after the hyphen have the length mkdtemp fills in for "XXXXXX". The
    // folder named "dictova-Ab1" is refused for having only three.
    const fs::path ours = folder(tmp / "dictova-Ab12Cd", 0700);
    const fs::path earlier = folder(home.root() / "other-tmp" / "dictova-Qw34Er", 0700);
    const fs::path open = folder(tmp / "dictova-Op56En", 0755);
    const fs::path shortName = folder(tmp / "dictova-Ab1", 0700);
    const fs::path otherName = folder(tmp / "notours-Ab12Cd", 0700);
    // The link has a fitting name and leads to a folder that does qualify, so only its being a
    // link can be the ground for refusing it.
    fs::create_directory_symlink(ours, tmp / "dictova-Li78Nk");
    const std::string name = "dictova-recording-1.wav";
    // The refused rows start from an accepted path and differ from it in one respect: file prefix,
    // extension, relative path, folder mode, suffix length, folder prefix, link, or one folder too
    // deep.
    for (const auto& [path, waiting] :
         std::vector<std::pair<fs::path, bool>>{{home.root() / "run" / "dictova" / name, true},
                                                {ours / name, true},
                                                {earlier / name, true},
                                                {ours / "recording.wav", false},
                                                {ours / "dictova-recording-1.txt", false},
                                                {fs::relative(ours / name, home.root()), false},
                                                {open / name, false},
                                                {shortName / name, false},
                                                {otherName / name, false},
                                                {tmp / "dictova-Li78Nk" / name, false},
                                                {ours / "sub" / name, false}}) {
        EXPECT_EQ(AppFiles::isWaitingRecording(path), waiting) << path;
    }
}

TEST_F(AppFilesTest, DocumentsFolderFollowsUserDirs) {
    // Without a user-dirs.dirs file and without the environment variable, the answer is Documents
    // in the home folder.
    EXPECT_EQ(AppFiles::userDocumentsDirectory(), home.documents());
    TestHome::write(home.home() / ".config/user-dirs.dirs",
                    "# written by xdg-user-dirs-update\n"
                    "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The $HOME in the quoted value is expanded, and the comment line and the Desktop entry are
    // passed over.
    EXPECT_EQ(AppFiles::userDocumentsDirectory(), home.home() / "Dokumente");
    TestHome::write(home.home() / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    // The rewritten file takes effect on the very next call, so an earlier answer is not kept.
    EXPECT_EQ(AppFiles::userDocumentsDirectory(), fs::path("/srv/docs"));
    ::setenv("XDG_DOCUMENTS_DIR", "/from/environment", 1);
    // The environment variable wins even though the file still names /srv/docs.
    EXPECT_EQ(AppFiles::userDocumentsDirectory(), fs::path("/from/environment"));
}

// One starting situation for the copy test: which files exist beforehand, whether the application
// folder can be made, and what should be found afterwards.
struct LegacyCase {
    const char* name;
    bool legacyExists;
    bool targetExists;
    bool appFolderUnusable;
    const char* expectedContent;  // nullptr: no file at the location
    // When the application folder can't be used, the location falls back to Documents, which is
    // where the older file lies, so that file itself then serves as the document.
    fs::path expectedFolder(const TestHome& home) const {
        return appFolderUnusable ? home.documents() : home.appFolder();
    }
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it,
// failures would show the raw bytes of the struct.
void PrintTo(const LegacyCase& c, std::ostream* out) {
    *out << c.name;
}

class AppFilesLegacyCopy : public AppFilesTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(AppFilesLegacyCopy, CopiesAnOlderDocumentOnlyWhenTheTargetIsMissing) {
    const auto& c = GetParam();
    const fs::path legacy = home.documents() / "dictova_settings.json";
    if (c.legacyExists) {
        TestHome::write(legacy, R"({"from":"documents"})");
    }
    if (c.targetExists) {
        TestHome::write(home.appFolder() / "dictova_settings.json", R"({"from":"app"})");
    }
    if (c.appFolderUnusable) {
        // Tests run as root, so a regular file in the way stands in for a folder that
        // cannot be made.
        fs::create_directories(home.dataHome());
        TestHome::write(home.appFolder(), "not a folder");
    }

    // The copy happens inside this call, so everything above has to be in place before it.
    const fs::path location = AppFiles::settingsFileURL();

    EXPECT_EQ(location, c.expectedFolder(home) / "dictova_settings.json");
    if (c.expectedContent == nullptr) {
        EXPECT_FALSE(fs::exists(location));
    } else {
        // In the "both" case this must still read "app": a document already in place is never
        // overwritten by the older one.
        EXPECT_EQ(TestHome::read(location), c.expectedContent);
    }
    if (c.legacyExists) {
        EXPECT_EQ(TestHome::read(legacy), R"({"from":"documents"})") << "the old file stays";
    }
    // Only the document that was asked for is touched.
    EXPECT_FALSE(fs::exists(home.appFolder() / "transcription_history.json"));
}

// The last argument turns each case name into the final part of the test name, such as ".../both".
// GoogleTest requires these names to be unique and made of letters, digits and underscores, which
// also limits what a new case may be called.
INSTANTIATE_TEST_SUITE_P(
    AppFiles, AppFilesLegacyCopy,
    ::testing::Values(LegacyCase{"legacyOnly", true, false, false, R"({"from":"documents"})"},
                      LegacyCase{"both", true, true, false, R"({"from":"app"})"},
                      LegacyCase{"neither", false, false, false, nullptr},
                      LegacyCase{"targetOnly", false, true, false, R"({"from":"app"})"},
                      LegacyCase{"appFolderUnusable", true, false, true, R"({"from":"documents"})"},
                      LegacyCase{"appFolderUnusableNoLegacy", false, false, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFilesTest, EachDocumentIsCopiedOnItsOwn) {
    TestHome::write(home.documents() / "dictova_settings.json", "{}");
    // Called for its side effect alone, the copy of the settings file. The history has no older
    // file yet, so its path comes back without a file behind it.
    AppFiles::settingsFileURL();
    const fs::path history = AppFiles::historyFileURL();
    EXPECT_TRUE(fs::exists(home.appFolder() / "dictova_settings.json"));
    EXPECT_FALSE(fs::exists(history));

    // No memory of earlier copies: a history appearing in Documents later is copied then.
    TestHome::write(home.documents() / "transcription_history.json", R"({"history":[]})");
    EXPECT_EQ(TestHome::read(AppFiles::historyFileURL()), R"({"history":[]})");
}

TEST_F(AppFilesTest, AFailedCopyIsIgnoredAndLeavesNoTarget) {
    TestHome::write(home.documents() / "usage_stats.json", "{}");
    // The parent "blocked" is made a regular file below, so the folder for the target can't be
    // created and the copy must fail, yet without an exception.
    const fs::path target = home.root() / "blocked" / "usage_stats.json";
    TestHome::write(home.root() / "blocked", "a file where the folder should be");
    EXPECT_NO_THROW(
        AppFiles::copyLegacyFileIfNeeded(home.documents() / "usage_stats.json", target));
    EXPECT_FALSE(fs::exists(target));

    // A legacy folder of that name is not a document.
    fs::create_directories(home.root() / "legacy-dir" / "usage_stats.json");
    AppFiles::copyLegacyFileIfNeeded(home.root() / "legacy-dir" / "usage_stats.json",
                                     home.root() / "target.json");
    EXPECT_FALSE(fs::exists(home.root() / "target.json"));
    // Looks for leftovers as well: no entry directly under the root may have "partial" in its name
    // after the two refused copies.
    for (const auto& item : fs::directory_iterator(home.root())) {
        EXPECT_THAT(item.path().filename().string(),
                    ::testing::Not(::testing::HasSubstr("partial")));
    }
}

TEST_F(AppFilesTest, MovesNeverReplaceAnExistingFile) {
    const fs::path from = home.root() / "from.wav";
    const fs::path to = home.root() / "to.wav";
    TestHome::write(from, "new");
    TestHome::write(to, "old");
    // Written as try and catch, not EXPECT_THROW, so that the error code can be checked: callers
    // can tell "already exists" from other failures. FAIL leaves the test at once if nothing is
    // thrown.
    try {
        FileMoves::moveFileNoReplace(from, to);
        FAIL() << "the move replaced a file";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    // A refused move must leave both sides as they were, the source included.
    EXPECT_EQ(TestHome::read(from), "new");
    EXPECT_EQ(TestHome::read(to), "old");
    EXPECT_THROW(FileMoves::copyFileNoReplace(from, to), fs::filesystem_error);
    EXPECT_EQ(TestHome::read(to), "old");
}

TEST_F(AppFilesTest, MovesAcrossFileSystems) {
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    // /dev/shm is normally a file system of its own, where a plain rename to the home folder
    // fails, so the move has to copy the data and then remove the source.
    testing::TemporaryFolder shm("/dev/shm");
    const fs::path from = shm.path() / "recording.wav";
    // 3 << 20 is 3 MiB, enough that a copy made in smaller pieces has to put them together
    // correctly.
    const std::string data(3 << 20, 'w');
    TestHome::write(from, data);
    const fs::path to = home.root() / "moved.wav";
    FileMoves::moveFileNoReplace(from, to);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(TestHome::read(to), data);

    // The ban on replacing holds on this path too, and the source may not be removed when the copy
    // is refused.
    TestHome::write(from, "second");
    EXPECT_THROW(FileMoves::moveFileNoReplace(from, to), fs::filesystem_error);
    EXPECT_EQ(TestHome::read(from), "second");
    EXPECT_EQ(TestHome::read(to), data);
}

}  // namespace
}  // namespace dictova
