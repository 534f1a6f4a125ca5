/*
 * Checks how a resource's name, extension and subfolder are turned into a file path, and which
 * base folder is used. A folder set for testing wins over DICTOVA_RESOURCES_DIR, and without
 * either the files of the build tree are found. Both overrides are state of the whole process, so
 * each test sets or clears them itself before it looks anything up.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/audio/SoundEffect.h"
#include "core/files/Resources.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

using testing::TemporaryFolder;

TEST(ResourcesTest, BuildTreeFindsTheShippedSounds) {
    // Both overrides are cleared first, so that a value left in the environment can't answer in
    // place of the build tree.
    Resources::setResourceFolderForTesting(std::nullopt);
    ::unsetenv("DICTOVA_RESOURCES_DIR");
    for (auto effect : allSoundEffects) {
        const auto path = Resources::pathForResource(rawValue(effect), "mp3", "sounds");
        ASSERT_TRUE(path.has_value()) << rawValue(effect);
        EXPECT_EQ(path->filename(), std::string(rawValue(effect)) + ".mp3");
    }
}

TEST(ResourcesTest, OverridesWinInOrderAndNamesStayInsideTheFolder) {
    TemporaryFolder byEnvironment;
    TemporaryFolder byTest;
    std::filesystem::create_directories(byEnvironment / "sounds");
    std::filesystem::create_directories(byTest / "sounds");
    // The same file exists in both folders, so the returned path shows which override won.
    testing::writeFile(byEnvironment / "sounds" / "cancel.mp3", "env");
    testing::writeFile(byTest / "sounds" / "cancel.mp3", "test");
    // This file really exists at the place "../secret" leads to, so an empty answer means the path
    // was refused, not that the file was missing.
    testing::writeFile(byTest / "secret.txt", "outside sounds");

    ::setenv("DICTOVA_RESOURCES_DIR", byEnvironment.path().c_str(), 1);
    EXPECT_EQ(Resources::pathForResource("cancel", "mp3", "sounds"),
              byEnvironment / "sounds" / "cancel.mp3");
    Resources::setResourceFolderForTesting(byTest.path());
    EXPECT_EQ(Resources::pathForResource("cancel", "mp3", "sounds"),
              byTest / "sounds" / "cancel.mp3");

    struct Row {
        const char* name;
        const char* extension;
        const char* subfolder;
    };
    // Apart from the missing file, the rows try to climb out through the name or the subfolder, or
    // name a folder instead of a file. The last one resolves to "sounds", which exists but is a
    // directory.
    for (const Row& row :
         {Row{"missing", "mp3", "sounds"}, Row{"../secret", "txt", "sounds"},
          Row{"secret", "txt", ".."}, Row{"..", "", "sounds"}, Row{"sounds", "", ""}}) {
        SCOPED_TRACE(std::string(row.subfolder) + "/" + row.name + "." + row.extension);
        EXPECT_EQ(Resources::pathForResource(row.name, row.extension, row.subfolder), std::nullopt);
    }

    // The test folder has to be cleared first, because it would win over the environment variable
    // and hide the effect of the relative path.
    Resources::setResourceFolderForTesting(std::nullopt);
    ::setenv("DICTOVA_RESOURCES_DIR", "relative/path", 1);  // ignored: not absolute
    EXPECT_NE(Resources::resourceFolder(), std::filesystem::path("relative/path"));
    ::unsetenv("DICTOVA_RESOURCES_DIR");
}

}  // namespace
}  // namespace dictova
