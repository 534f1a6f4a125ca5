/*
 * Checks the decisions behind moving the program into ~/Applications and behind offering an
 * update. Most tests run a table of cases through one function and compare its answer, with the
 * inputs passed in as arguments instead of being taken from the user's desktop. The copying tests
 * work on real files in a temporary home. The order of rows carries no meaning, since no row
 * depends on an earlier one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/InstallLocation.h"
#include "app/UpdateFeed.h"
#include "support/TemporaryFolder.h"
#include "support/TestHome.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace InstallLocation;

TEST(InstallLocationTest, TheCompletionSoundComesFromTheSoundTheme) {
    TemporaryFolder root;
    const fs::path user = root.path() / "user";
    const fs::path system = root.path() / "system";
    // The content is plain text and not audio, so the lookup is tested by path and file type
    // alone, without decoding.
    const auto put = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "sound";
    };
    put(system / "sounds/freedesktop/stereo/complete.oga");
    put(system / "sounds/ocean/stereo/complete.ogg");
    put(user / "sounds/ocean/stereo/complete.wav");
    put(user / "sounds/ocean/stereo/bell.oga");
    fs::create_directories(user / "sounds/plain/stereo/complete.oga");  // a folder, not a sound
    struct Case {
        std::vector<fs::path> folders;
        std::string theme;
        std::optional<fs::path> sound;
    };
    // The folder order outranks the file type: with the user's folder first, its .wav beats the
    // system's .ogg, and swapping the folders swaps the answer. "plain" holds just a directory
    // named like the sound, so the freedesktop theme answers; with the user's folder alone there
    // is no such theme, and the result is empty.
    const std::vector<Case> cases{
        {{user, system}, "ocean", user / "sounds/ocean/stereo/complete.wav"},
        {{system, user}, "ocean", system / "sounds/ocean/stereo/complete.ogg"},
        {{user, system}, "freedesktop", system / "sounds/freedesktop/stereo/complete.oga"},
        {{user, system}, "plain", system / "sounds/freedesktop/stereo/complete.oga"},
        {{user, system}, "", system / "sounds/freedesktop/stereo/complete.oga"},
        {{user, system}, "../ocean", system / "sounds/freedesktop/stereo/complete.oga"},
        {{user}, "plain", std::nullopt},
        {{}, "ocean", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(completionSound(c.folders, c.theme), c.sound) << c.theme;
    }
}

TEST(InstallLocationTest, WhereTheMoveIsOffered) {
    const Places places{"/home/ana", "/home/ana/Downloads", "/home/ana/Desktop"};
    struct Case {
        std::optional<std::string> appImage;
        bool declined;
        bool offered;
    };
    // Folders are compared by whole names: "Downloads-old" begins with the same letters as
    // "Downloads" but is a different folder. The two rows with the same Downloads path differ in
    // the earlier refusal alone, which turns the offer off.
    const std::vector<Case> cases{
        {std::nullopt, false, false},  // not an AppImage: a package put it there
        {"/usr/bin/Dictova.AppImage", false, false},
        {"/opt/dictova/Dictova.AppImage", false, false},
        {"/home/ana/Applications/Dictova.AppImage", false, false},
        {"/home/ana/Downloads/Dictova.AppImage", false, true},
        {"/home/ana/Downloads/Dictova.AppImage", true, false},
        {"/home/ana/Desktop/Dictova.AppImage", false, true},
        {"/media/ana/USB/Dictova.AppImage", false, true},
        {"/run/media/ana/USB/Dictova.AppImage", false, true},
        {"/home/ana/Documents/Dictova.AppImage", false, false},
        {"/home/ana/Downloads-old/Dictova.AppImage", false, false},
        {"/home/ana/downloads/Dictova.AppImage", false, false},  // case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appImage.value_or("(none)") + (c.declined ? " declined before" : ""));
        EXPECT_EQ(shouldOfferMove(c.appImage, places, c.declined), c.offered);
    }
}

TEST(InstallLocationTest, AlertsSpeakTheInterfaceLanguageOrEnglish) {
    struct Case {
        std::string language;
        std::string offer;
        std::string failure;
    };
    // The last two rows pin the fallback: a real language without texts of its own and a made-up
    // one both get English.
    const std::vector<Case> cases{
        {"zh-Hant", "移動到應用程式", "無法移動"},
        {"ja", "アプリケーションに移動", "移動できませんでした"},
        {"ko", "응용 프로그램으로 이동", "이동할 수 없습니다"},
        {"en", "Move to Applications", "Unable to Move"},
        {"pt-BR", "Move to Applications", "Unable to Move"},
        {"klingon", "Move to Applications", "Unable to Move"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(offerTexts(c.language).message, c.offer);
        EXPECT_EQ(failureTexts(c.language).message, c.failure);
    }
    EXPECT_EQ(offerTexts("ko").decline, "나중에");
    EXPECT_EQ(failureTexts("ko").confirm, "OK");
    // "Dictova" ends in a vowel: its object particle is 를.
    for (const auto& korean : {offerTexts("ko").informative, failureTexts("ko").informative}) {
        EXPECT_NE(korean.find("Dictova를"), std::string::npos) << korean;
    }
}

TEST(InstallLocationTest, CopyReplacesAnOlderCopyWithAnExecutableOne) {
    TestHome home;
    const fs::path downloaded = home.home() / "Downloads" / "Dictova.AppImage";
    fs::create_directories(downloaded.parent_path());
    // A file written this way has no execute bit, so the permission check below can pass only if
    // the copying adds it.
    std::ofstream(downloaded) << "new program";
    const fs::path target = targetPath(home.home().string());
    EXPECT_EQ(target, home.home() / "Applications" / "Dictova.AppImage");
    fs::create_directories(target.parent_path());
    // An older copy is already in place, so the copying must overwrite and not stop at an existing
    // file.
    std::ofstream(target) << "old program";

    copyIntoPlace(downloaded, target);
    EXPECT_EQ(readFile(target), "new program");
    EXPECT_TRUE((fs::status(target).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(readFile(downloaded), "new program") << "the download was changed";
    // The suffix is added to the full name, giving "Dictova.AppImage.partial". No such file may
    // remain beside the finished copy.
    EXPECT_FALSE(fs::exists(target.string() + ".partial"));
}

TEST(InstallLocationTest, AFailedCopyLeavesTheInstalledCopyAlone) {
    TestHome home;
    const fs::path target = targetPath(home.home().string());
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "old program";
    // The source does not exist, so the copy fails. The old program must still be whole
    // afterwards, which rules out emptying or removing the target before the source has proved
    // readable.
    EXPECT_THROW(copyIntoPlace(home.home() / "missing.AppImage", target), fs::filesystem_error);
    EXPECT_EQ(readFile(target), "old program");
}

TEST(UpdateFeedTest, ReadsTheFeedAndComparesVersions) {
    const auto release =
        UpdateFeed::parse(R"({"version":"0.2.0","downloadURL":"https://dictova.app/download"})");
    EXPECT_EQ(release.version, "0.2.0");
    EXPECT_EQ(release.downloadPage, "https://dictova.app/download");
    // The rows run from text that is no JSON, through a wrong top-level type and missing or empty
    // fields, to links that are not https. The last one needs its own raw string delimiter,
    // because the )" inside it would end a plain one.
    for (const std::string bad :
         {"", "[]", "{}", R"({"version":"1.0"})", R"({"version":"","downloadURL":"https://a.b"})",
          R"({"version":"1.0","downloadURL":"http://example.com/x"})",
          R"({"version":"1.0","downloadURL":"file:///etc/passwd"})",
          R"feed({"version":"1.0","downloadURL":"javascript:alert(1)"})feed"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(UpdateFeed::parse(bad), std::runtime_error);
    }
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // Parts are compared as numbers: 1.10 is newer than 1.9, though as text it would sort lower. A
    // missing part counts as zero, so 1.0 equals 1.0.0 and is not newer. For "2-beta" against 1.9
    // the leading 2 decides.
    for (const auto& c : std::vector<Case>{{"0.2.0", "0.1.0", true},
                                           {"1.10", "1.9", true},
                                           {"1.0", "1.0.0", false},
                                           {"0.1.0", "0.1.0", false},
                                           {"0.0.9", "0.1.0", false},
                                           {"2-beta", "1.9", true}}) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
        EXPECT_EQ(UpdateFeed::isNewer(c.candidate, c.current), c.newer);
    }
}

}  // namespace
}  // namespace dictova::testing
