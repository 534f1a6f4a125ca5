/*
 * Downloads model repositories from a fake hub into a temporary folder and checks the files,
 * manifest, progress and errors that result. A test scripts the hub, calls downloadCustomRepo,
 * then looks at the destination and at the requests the hub recorded. A download must either leave
 * a complete model folder with its manifest, or throw and leave no model folder. The last test
 * checks listing decoding and repository names without a hub.
 */
#include "engines/hub/HubRepository.h"

#include <gtest/gtest.h>

#include "core/log/LogCapture.h"
#include "core/values/DomainError.h"
#include "support/Expectations.h"
#include "support/FakeModelHub.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;
using testing::FakeModelHub;
using testing::ScriptedResponse;
using testing::TemporaryFolder;

constexpr const char* kRepo = "someone/whisper-custom";

// Lists files and folders at every depth, as paths relative to the given folder. Directory
// iteration has no fixed order, so the names are sorted to allow comparing whole lists.
std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Looks at direct children only, since a temporary folder would sit beside the model folder. The
// folder itself has to exist, because directory_iterator throws otherwise.
bool hasTemporaryFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(HubRepository::temporaryFolderPrefix)) {
            return true;
        }
    }
    return false;
}

struct HubDownloadTest : ::testing::Test {
    FakeModelHub hub;
    TemporaryFolder folder;
    fs::path destination = folder / "models" / "a_b";
    // A finished download accounts for half of these 100 units, which is why the tests expect 50
    // at the end.
    Progress outer{100, 0};
};

TEST_F(HubDownloadTest, DownloadsTheListedFilesIntoTheModelFolder) {
    hub.addFolder(kRepo, "AudioEncoder.mlmodelc");
    hub.addFile(kRepo, "AudioEncoder.mlmodelc/model.mil", "mil-bytes");
    hub.addFile(kRepo, ".gitattributes", "attributes");
    hub.addFile(kRepo, "README.md", "readme");
    fs::create_directories(destination);
    // The old file must be gone afterwards: a download replaces the folder's content and does not
    // add to it.
    testing::writeFile(destination / "stale.bin", "old");
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);

    HubRepository::downloadCustomRepo(kRepo, destination, outer);

    EXPECT_EQ(folderNames(destination),
              (std::vector<std::string>{".dictova-manifest.json", "AudioEncoder.mlmodelc",
                                        "AudioEncoder.mlmodelc/model.mil", "README.md"}));
    EXPECT_EQ(testing::readFile(destination / "AudioEncoder.mlmodelc" / "model.mil"), "mil-bytes");
    // The dot file is never requested, so it is left out before the download and not deleted after
    // it.
    EXPECT_EQ(hub.fileRequests(kRepo, ".gitattributes"), 0u);
    // The sizes are byte counts, 9 for "mil-bytes" and 6 for "readme". Folders and the manifest
    // itself have no record.
    EXPECT_EQ(
        HubRepository::readManifest(destination),
        (std::vector<HubFileRecord>{{"AudioEncoder.mlmodelc/model.mil", 9}, {"README.md", 6}}));
    EXPECT_EQ(outer.completedUnitCount, 50);
    EXPECT_TRUE(
        capture.contains("Models", "Downloaded custom repo someone/whisper-custom (2 files)"));
    EXPECT_FALSE(hasTemporaryFolder(destination.parent_path()));
}

TEST_F(HubDownloadTest, ListingFailuresCarryTheirCodeAndText) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string repository;
        int code;
        std::string text;
    };
    // The code is -4 for a name that is refused, -5 for a listing without model files, and the
    // HTTP status when the hub answers with an error.
    const std::vector<Case> cases = {
        {"only folders and dot files",
         [&] {
             hub.addFolder("owner/dots", "folder");
             hub.addFile("owner/dots", ".gitattributes", "x");
             hub.addFile("owner/dots", ".cache/file", "x");
         },
         "owner/dots", -5, "No model files found in owner/dots"},
        {"not found",
         [&] { hub.setListingResponse("owner/missing", ScriptedResponse{.status = 404}); },
         "owner/missing", 404, "Failed to list files in owner/missing (HTTP 404)"},
        {"not owner/name", [] {}, "../etc", -4, "Invalid repo URL: ../etc"},
        {"query in the name", [] {}, "owner/name?x=1", -4, "Invalid repo URL: owner/name?x=1"},
        {"three parts", [] {}, "a/b/c", -4, "Invalid repo URL: a/b/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto error = errorOf<DomainError>(
            [&] { HubRepository::downloadCustomRepo(c.repository, destination, outer); });
        EXPECT_EQ(error.domain(), "TranscriptionClient");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(std::string(error.what()), c.text);
        EXPECT_FALSE(fs::exists(destination));
    }
}

TEST_F(HubDownloadTest, PathsThatLeaveTheFolderAreNeverRequestedOrWritten) {
    hub.addFile(kRepo, "model.bin", "model");
    // The paths try parent steps, an absolute path, backslashes, an empty segment and a single
    // dot. They are skipped one by one, and model.bin still arrives.
    for (const std::string path : {"../escape.bin", "a/../../escape.bin", "/etc/escape.bin",
                                   "a\\..\\escape.bin", "a//b.bin", "./x.bin"}) {
        hub.addFile(kRepo, path, "evil");
    }

    HubRepository::downloadCustomRepo(kRepo, destination, outer);

    EXPECT_EQ(folderNames(destination),
              (std::vector<std::string>{".dictova-manifest.json", "model.bin"}));
    EXPECT_FALSE(fs::exists(folder / "escape.bin"));
    EXPECT_FALSE(fs::exists(folder / "models" / "escape.bin"));
    EXPECT_EQ(hub.server().requests().size(), 2u);  // the listing and model.bin
}

TEST_F(HubDownloadTest, PathSegmentsAreEncodedInTheRequest) {
    hub.addFile(kRepo, "dir with space/model #1.bin", "model");

    HubRepository::downloadCustomRepo(kRepo, destination, outer);

    EXPECT_EQ(testing::readFile(destination / "dir with space" / "model #1.bin"), "model");
    // The slash between segments stays as it is, while a space becomes %20 and # becomes %23. A
    // bare # would start a URL fragment and cut the path short. On disk the file keeps its plain
    // name.
    EXPECT_EQ(hub.server().requests().back().target,
              "/someone/whisper-custom/resolve/main/dir%20with%20space/model%20%231.bin");
}

// A failure on any file removes everything this download wrote.
TEST_F(HubDownloadTest, AFailingFileLeavesNoTemporaryFolderAndNoModelFolder) {
    struct Case {
        std::string name;
        ScriptedResponse third;
        // An empty outer optional leaves the size to the fake hub, while a value such as 100 sets
        // the size the listing claims.
        std::optional<std::optional<std::int64_t>> listedSize;
    };
    const std::vector<Case> cases = {
        {"status 500", ScriptedResponse{.status = 500}, std::nullopt},
        {"short body", ScriptedResponse{.body = "short"}, std::optional<std::int64_t>(100)},
        {"dropped connection", ScriptedResponse{.dropAfterBytes = 2}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the vector gives each case its own repository, so request counts do
        // not mix.
        const std::string repo = "owner/case" + std::to_string(&c - cases.data());
        for (int i = 1; i <= 5; ++i) {
            const std::string name = "file" + std::to_string(i) + ".bin";
            // Two files come before the failing one and two after it, so there is something to
            // remove and something that must not be requested.
            if (i == 3) {
                hub.addFile(repo, name, "third-file", c.third, c.listedSize);
            } else {
                hub.addFile(repo, name, "content-" + std::to_string(i));
            }
        }
        try {
            HubRepository::downloadCustomRepo(repo, destination, outer);
            ADD_FAILURE() << "the download succeeded";
        } catch (const DomainError& error) {
            EXPECT_EQ(error.domain(), "TranscriptionClient");
            // The short body comes with status 200, so the error carries 200. It fails because 5
            // bytes arrive where the listing claims 100.
            EXPECT_EQ(error.code(), c.name == "status 500" ? 500 : 200);
        } catch (const std::exception&) {
            // Exceptions other than DomainError are accepted for the dropped connection alone.
            EXPECT_EQ(c.name, "dropped connection");
        }
        EXPECT_EQ(hub.fileRequests(repo, "file4.bin"), 0u);
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_FALSE(hasTemporaryFolder(destination.parent_path()));
    }
}

TEST_F(HubDownloadTest, ProgressFollowsBytesAndStaysAtZeroWithoutSizes) {
    hub.addFile("owner/sized", "big.bin", std::string(300, 'b'));
    hub.addFile("owner/sized", "small.bin", std::string(100, 's'));
    hub.addFile("owner/unsized", "a.bin", "a", {}, std::optional<std::int64_t>());
    std::vector<std::int64_t> seen;
    // This handler runs when small.bin is requested, after big.bin is complete, and records the
    // progress at that moment. Half of 75 is 37.5, which is cut to 37.
    hub.server().route("GET", "/owner/sized/resolve/main/small.bin",
                       [&](const testing::RecordedRequest&) {
                           seen.push_back(outer.completedUnitCount);
                           return ScriptedResponse{.body = std::string(100, 's')};
                       });

    HubRepository::downloadCustomRepo("owner/sized", destination, outer);
    EXPECT_EQ(seen, std::vector<std::int64_t>{37});  // 300 of 400 bytes: 75 inner, 37 outer
    EXPECT_EQ(outer.completedUnitCount, 50);

    // A new Progress is needed because outer already stands at 50.
    Progress unsized{100, 0};
    hub.server().route("GET", "/owner/unsized/resolve/main/a.bin",
                       [&](const testing::RecordedRequest&) {
                           seen.push_back(unsized.completedUnitCount);
                           return ScriptedResponse{.body = "a"};
                       });
    HubRepository::downloadCustomRepo("owner/unsized", folder / "models" / "c", unsized);
    // Without sizes there is no share to compute, so progress stays at 0 during the download and
    // goes to 50 at the end.
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(unsized.completedUnitCount, 50);
}

TEST(HubRepository, ListingDecodingAndRepositoryNames) {
    // A size of null and a missing size both decode to nullopt, and the extra "lfs" key is
    // ignored.
    EXPECT_EQ(
        HubRepository::decodeListing(
            R"([{"type":"file","path":"a.bin","size":3,"lfs":{}},{"type":"directory","path":"d","size":null},{"type":"file","path":"b"}])"),
        (std::vector<HFTreeEntry>{
            {"file", "a.bin", 3}, {"directory", "d", std::nullopt}, {"file", "b", std::nullopt}}));
    // One wrong entry makes the whole listing fail. The cases are a root that is no array, a
    // missing type, a path or size of the wrong type, and text that is not JSON.
    for (const char* bad : {"{}", R"([{"path":"a"}])", R"([{"type":"file","path":3}])",
                            R"([{"type":"file","path":"a","size":"3"}])", "not json", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(HubRepository::decodeListing(bad), std::runtime_error);
    }
    for (const char* good : {"ggerganov/whisper.cpp", "a-b/c_d.e", "A1/B2"}) {
        EXPECT_TRUE(HubRepository::isValidRepositoryId(good)) << good;
    }
    // Dots are fine inside a name, as in "whisper.cpp", but a part that is just ".." is refused.
    // So are spaces and the URL characters ?, # and %.
    for (const char* bad : {"", "owner", "owner/", "/name", "a/b/c", "../x", "a/..", "a b/c",
                            "a/b?c", "a/b#c", "a/b%2e"}) {
        EXPECT_FALSE(HubRepository::isValidRepositoryId(bad)) << bad;
    }
}

}  // namespace
}  // namespace dictova
