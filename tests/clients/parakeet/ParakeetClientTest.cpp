/*
 * Exercises the Parakeet client against a temporary home folder and a fake download that copies a
 * small generated model into place, so real loading and transcription run without a network. The
 * fixture builds the client; each test then arranges files or the download's behaviour and checks
 * the results, the log lines, the progress reports and the recorded download requests.
 * Availability and deletion are decided by what lies on disk, whereas transcription needs an
 * earlier successful load on the same client. Clients of one test share the fixture's download
 * object, so its request counts add up across them.
 */
#include "clients/parakeet/ParakeetClientLive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "clients/parakeet/ParakeetError.h"
#include "clients/speech_models/SpeechModelCache.h"
#include "clients/speech_models/SpeechModelTestSupport.h"
#include "core/log/LogCapture.h"
#include "engines/common/EngineError.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using test::SpeechModelHome;

const std::string v2 = "parakeet-tdt-0.6b-v2-coreml";
const std::string v3 = "parakeet-tdt-0.6b-v3-coreml";
const std::string v2File = "ggml-parakeet-tdt-0.6b-v2-q8_0.bin";
const std::string v3File = "ggml-parakeet-tdt-0.6b-v3-q8_0.bin";

fs::path generatedModel() {
    return fs::path(DICTOVA_ENGINE_TEST_MODELS) / "parakeet-test.bin";
}
fs::path speech() {
    return fs::path(DICTOVA_ENGINE_TEST_SPEECH) / "1.wav";
}

// Fixes the error type and the "Parakeet" domain, so a test states just the code and the full
// message that the call must throw.
template <class F>
void expectParakeetError(F&& call, ParakeetError::Code code, const std::string& message) {
    test::expectCodedError<ParakeetError>(std::forward<F>(call), code, "Parakeet", message);
}

// Member order matters here: `download` holds a lambda that reads `servedModel` through `this`, so
// it is declared last and destroyed first. The lambda looks the path up when it is called, which
// lets a test change `servedModel` between two loads of the same client.
class ParakeetClientTest : public ::testing::Test {
  protected:
    // The download folder the client loads from.
    fs::path downloadFolder(const std::string& model) const {
        return home.dataHome() / "GGML" / "Models" / model;
    }

    // A client whose download copies the generated model into place, after growing the
    // folder a little when `grow` is set.
    std::shared_ptr<ParakeetClientLive> makeClient(bool grow = false) {
        ParakeetClientLive::Configuration configuration;
        configuration.download = download.function();
        // The real catalogue entry is kept except for its size, so repository and file names stay
        // the ones the client would request, while the progress estimate is scaled to the tiny
        // generated model.
        configuration.files = [](ParakeetModel model) {
            auto files = ParakeetClientLive::catalogue(model);
            files.expectedBytes = 4000;
            return files;
        };
        // The flag lives in the shared download object, not in the client: a later makeClient call
        // in the same test resets it for the earlier clients too.
        download.grow = grow;
        return std::make_shared<ParakeetClientLive>(std::move(configuration));
    }

    SpeechModelHome home;
    fs::path servedModel = generatedModel();  // what the download puts into place
    test::GeneratedModelDownload download{[this](const std::string&) { return servedModel; }};
};

TEST_F(ParakeetClientTest, CacheRootsFollowTheXdgRules) {
    // The comparison below includes order: a usable XDG_CACHE_HOME comes first, and the other
    // three roots follow in this order whether or not it is set.
    const std::vector<fs::path> shared = {home.appCache(), home.dataHome(), home.homeCache()};
    std::vector<fs::path> withCacheHome = {home.cacheHome()};
    withCacheHome.insert(withCacheHome.end(), shared.begin(), shared.end());
    // nullopt means the variable is removed from the environment, which is a different case from
    // setting it to a value that gets ignored. A relative path adds no root, so "relative/cache"
    // yields the same three roots as no variable.
    const std::vector<std::pair<std::optional<std::string>, std::vector<fs::path>>> cases = {
        {home.cacheHome().string(), withCacheHome},
        {std::nullopt, shared},
        {"", shared},
        {"relative/cache", shared},
    };
    for (const auto& [cacheHome, expected] : cases) {
        SCOPED_TRACE(cacheHome.value_or("(unset)"));
        if (cacheHome)
            ::setenv("XDG_CACHE_HOME", cacheHome->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(SpeechModelCache::speechModelCacheRoots(), expected);
    }
}

TEST_F(ParakeetClientTest, AvailabilityFindsTheVariantsFileUnderEveryRootAndVendorFolder) {
    struct Case {
        const char* name;
        fs::path file;
        bool v2Available;
        bool v3Available;
    };
    // A model counts when its own file lies at any depth below a folder whose name starts with the
    // variant, under either spelling of the vendor folder. With v2's file in v3's folder neither
    // variant is available: the file is wrong for v3 and the folder is wrong for v2. In the last
    // row the added "x" turns the model's file name into a directory, which must not pass for the
    // file.
    const Case cases[] = {
        {"xdg cache, lower-case vendor", home.cacheHome() / "ggml/models" / v3 / v3File, false,
         true},
        {"app cache, deep", home.appCache() / "GGML/Models" / v3 / "a/b" / v3File, false, true},
        {"data folder download", home.dataHome() / "GGML/Models" / v2 / v2File, true, false},
        {"home cache", home.homeCache() / "ggml/models" / v2 / v2File, true, false},
        {"sibling with a suffix", home.homeCache() / "GGML/Models" / (v3 + "-old") / v3File, false,
         true},
        {"other variant's file", home.cacheHome() / "ggml/models" / v3 / v2File, false, false},
        {"file outside a model folder", home.cacheHome() / "ggml/models" / v3File, false, false},
        {"other vendor", home.cacheHome() / "other/models" / v3 / v3File, false, false},
        {"folder named like the file", home.cacheHome() / "ggml/models" / v3 / v3File / "x", false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechModelHome::makeFile(c.file);
        auto client = makeClient();
        EXPECT_EQ(client->isModelAvailable(v2), c.v2Available);
        EXPECT_EQ(client->isModelAvailable(v3), c.v3Available);
        // Without this, a file from one row would answer for the next: the first row's v3 file
        // would make v3 available in the v2 rows.
        home.clear();
    }
}

TEST_F(ParakeetClientTest, AvailabilityLogsItsSearch) {
    // The expected lines contain variant names and a full path, so private values have to be
    // readable in the captured text.
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    auto client = makeClient();

    EXPECT_FALSE(client->isModelAvailable(v3));
    SpeechModelHome::makeFile(home.homeCache() / "ggml/models" / v3 / v3File);
    EXPECT_TRUE(client->isModelAvailable(v3));
    // Variant names are case-sensitive. The file for v3 exists by now, yet this name is refused
    // before any search, which is why it adds one log line and no "Checking" line.
    EXPECT_FALSE(client->isModelAvailable("PARAKEET-tdt-0.6b-v3-coreml"));

    EXPECT_EQ(capture.lines("Parakeet"),
              (std::vector<std::string>{
                  "Checking Parakeet availability variant=" + v3,
                  "No Parakeet cache detected variant=" + v3,
                  "Checking Parakeet availability variant=" + v3,
                  "Found Parakeet cache at " + (home.homeCache() / "ggml/models" / v3).string(),
                  "Unknown Parakeet variant requested: PARAKEET-tdt-0.6b-v3-coreml"}));
}

TEST_F(ParakeetClientTest, DeletionRemovesEveryCopyOfTheVariantAndNothingElse) {
    // One copy per root, and one folder with a suffix: deletion matches names that start with the
    // variant, as the availability search does.
    const std::vector<fs::path> removed = {
        home.cacheHome() / "ggml/models" / v3,
        home.appCache() / "GGML/Models" / (v3 + "-partial"),
        home.dataHome() / "GGML/Models" / v3,
        home.homeCache() / "GGML/Models" / v3,
    };
    // These sit close to the deleted ones: the other variant, a name that is just the beginning of
    // v3's, v3 under another vendor, and an unrelated entry. "keep-me.txt" becomes a folder here,
    // because a file is created inside it.
    const std::vector<fs::path> kept = {
        home.cacheHome() / "ggml/models" / v2,
        home.homeCache() / "ggml/models" / "parakeet-tdt-0.6b",
        home.dataHome() / "other/models" / v3,
        home.dataHome() / "GGML/Models" / "keep-me.txt",
    };
    for (const auto& folder : removed)
        SpeechModelHome::makeFile(folder / v3File);
    for (const auto& path : kept)
        SpeechModelHome::makeFile(path / "file");
    auto client = makeClient();

    // An unknown name is ignored without an error, unlike in ensureLoaded, which throws for it.
    client->deleteCache("not-a-parakeet-model");
    for (const auto& folder : removed)
        EXPECT_TRUE(fs::exists(folder)) << folder;

    client->deleteCache(v3);
    for (const auto& folder : removed)
        EXPECT_FALSE(fs::exists(folder)) << folder;
    for (const auto& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_FALSE(client->isModelAvailable(v3));

    client->deleteCache(v3);  // nothing left: returns normally
}

TEST_F(ParakeetClientTest, AnEmptyOrRelativeCacheHomeIsNeverSearchedOrDeleted) {
    // A model in the current folder's "ggml/models" would be found and deleted if an empty
    // or relative XDG_CACHE_HOME counted as a root.
    const auto cwd = home.root() / "cwd";
    // Two copies, because the values resolve differently from this folder: "." would lead to the
    // first and "rel" to the second.
    SpeechModelHome::makeFile(cwd / "ggml/models" / v3 / v3File);
    SpeechModelHome::makeFile(cwd / "rel/ggml/models" / v3 / v3File);
    // The working directory belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    const auto previous = fs::current_path();
    fs::current_path(cwd);
    auto client = makeClient();
    for (const char* value : {"", "rel", "."}) {
        SCOPED_TRACE(value);
        ::setenv("XDG_CACHE_HOME", value, 1);
        EXPECT_FALSE(client->isModelAvailable(v3));
        client->deleteCache(v3);
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(cwd / "ggml/models" / v3 / v3File));
    EXPECT_TRUE(fs::exists(cwd / "rel/ggml/models" / v3 / v3File));
}

TEST_F(ParakeetClientTest, OwnErrorsCarryTheirDomainCodeAndText) {
    auto client = makeClient();
    expectParakeetError([&] { client->transcribe(speech()); }, ParakeetError::Code::notInitialized,
                        "Parakeet not initialized");
    // The message must repeat the requested name unchanged. The check comes before any work, so
    // neither a progress report nor a download request may appear.
    for (const std::string name : {"PARAKEET-TDT-0.6B-V3-COREML", "large-v3", ""}) {
        test::ProgressLog progress;
        expectParakeetError([&] { client->ensureLoaded(name, progress.callback()); },
                            ParakeetError::Code::unsupportedVariant,
                            "Unsupported Parakeet variant: " + name);
        EXPECT_TRUE(progress.units().empty());
    }
    EXPECT_TRUE(download.requests().empty());
}

TEST_F(ParakeetClientTest, ALoadReportsOneThenTheFolderEstimateThenOneHundredAndNothingAfter) {
    auto client = makeClient(/*grow=*/true);
    test::ProgressLog progress;

    client->ensureLoaded(v3, progress.callback());
    const auto atReturn = progress.units();
    // Gives a progress poller that outlived the load time to show itself; the list copied before
    // the sleep must still equal the one read after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    EXPECT_EQ(progress.units(), atReturn) << "a report after the load ended";
    test::expectLoadProgress(atReturn);
    // ASSERT rather than EXPECT, since the next lines index the first request.
    ASSERT_EQ(download.requests().size(), 1u);
    EXPECT_EQ(download.requests()[0].repository, "ggml-org/parakeet-GGUF");
    EXPECT_EQ(download.requests()[0].files, std::vector<std::string>{v3File});
    EXPECT_EQ(download.requests()[0].folder, downloadFolder(v3));
    EXPECT_TRUE(client->isModelAvailable(v3));

    // Loading the variant that is already loaded returns without reporting progress, not even 100,
    // and without a new request.
    test::ProgressLog again;
    client->ensureLoaded(v3, again.callback());
    EXPECT_TRUE(again.units().empty());
    EXPECT_EQ(download.requests().size(), 1u);
}

// A downloaded file that fails the engine's check is not shown as available (also after a
// restart), and the next load downloads it again.
TEST_F(ParakeetClientTest, AFileThatFailsItsCheckIsOfferedAgainAndReplacedByTheNextLoad) {
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);
    servedModel = home.dataHome() / "garbage.bin";
    fs::create_directories(servedModel.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the load copies it. It lies directly in the data folder, outside the
    // model folders, so the search does not pick it up.
    std::ofstream(servedModel, std::ios::binary) << std::string(4096, 'g');
    auto client = makeClient();

    EXPECT_THROW(client->ensureLoaded(v3, nullptr), EngineError);
    EXPECT_FALSE(client->isModelAvailable(v3));
    // A new client stands for the restart: nothing remembered inside the first one can produce
    // this answer.
    EXPECT_FALSE(makeClient()->isModelAvailable(v3));
    EXPECT_EQ(capture.count(v3File + " failed its check; it needs a new download"), 1u);

    // Same client, good file: the second request shows that the rejected copy was not reused.
    servedModel = generatedModel();
    client->ensureLoaded(v3, nullptr);
    EXPECT_EQ(download.requests().size(), 2u);
    EXPECT_TRUE(makeClient()->isModelAvailable(v3));
    EXPECT_NO_THROW(client->transcribe(speech()));
}

TEST_F(ParakeetClientTest, LoadsAndTranscribesWithTheGeneratedModel) {
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    auto client = makeClient();
    // Goes through the record of functions that callers receive, so its wiring to the live object
    // is covered as well.
    auto record = client->client();

    record.ensureLoaded(v3, nullptr);
    const auto text = record.transcribe(speech());  // random weights: any text will do

    EXPECT_TRUE(capture.contains("Parakeet", "Starting Parakeet load variant=" + v3));
    // The elapsed time that follows varies, so just the fixed beginning is matched.
    EXPECT_TRUE(capture.contains("Parakeet", "Parakeet ensureLoaded completed in "));
    EXPECT_TRUE(capture.contains("Parakeet", "Transcribing with Parakeet file=1.wav"));
    EXPECT_TRUE(capture.contains("Parakeet", "Parakeet transcription finished in "));
    EXPECT_EQ(text.find_first_of("\n"), std::string::npos);
}

TEST_F(ParakeetClientTest, DeletingTheOtherVariantUnloadsButKeepsTheLoadedOnesFiles) {
    auto client = makeClient();
    client->ensureLoaded(v3, nullptr);
    // Deleting either variant drops the loaded model, even when another one is in memory. Loading
    // v3 again then finds its files on disk, so the request count stays at 1.
    client->deleteCache(v2);

    expectParakeetError([&] { client->transcribe(speech()); }, ParakeetError::Code::notInitialized,
                        "Parakeet not initialized");
    client->ensureLoaded(v3, nullptr);
    EXPECT_NO_THROW(client->transcribe(speech()));
    EXPECT_EQ(download.requests().size(), 1u) << "the files were still there";
}

TEST_F(ParakeetClientTest, ConcurrentLoadsOfOneVariantDownloadOnce) {
    auto client = makeClient(/*grow=*/true);
    test::ProgressLog first, second;
    auto a = std::async(std::launch::async, [&] { client->ensureLoaded(v3, first.callback()); });
    // The second call must arrive while the first load is still running. If it came after the end,
    // it would find the model loaded and report nothing, and the check for its progress below
    // would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto b = std::async(std::launch::async, [&] { client->ensureLoaded(v3, second.callback()); });
    // get() waits for the load and rethrows its exception here, so a failed load fails the test
    // instead of being lost.
    a.get();
    b.get();

    EXPECT_EQ(download.requests().size(), 1u);
    ASSERT_FALSE(second.units().empty());
    EXPECT_EQ(second.units().back(), 100);
}

TEST_F(ParakeetClientTest, AFailedDownloadIsReportedAndLeavesNothingLoaded) {
    auto client = makeClient();
    // With v2 loaded first, the last check proves more than a failed load: starting to load v3
    // gives up the earlier model, and a failure does not bring it back.
    client->ensureLoaded(v2, nullptr);
    download.fail = true;
    test::ProgressLog progress;

    EXPECT_THROW(client->ensureLoaded(v3, progress.callback()), std::runtime_error);

    // Progress must have begun, but 100 is reserved for a load that succeeded.
    ASSERT_FALSE(progress.units().empty());
    EXPECT_NE(progress.units().back(), 100);
    expectParakeetError([&] { client->transcribe(speech()); }, ParakeetError::Code::notInitialized,
                        "Parakeet not initialized");
}

TEST_F(ParakeetClientTest, AModelFileTheEngineCannotReadFailsTheLoad) {
    // The file already sits where a download would put it, so the client tries to load it as it
    // is. The engine's error reaches the caller, and this call does not fall back to a download.
    SpeechModelHome::makeFile(downloadFolder(v3) / v3File, 100);
    auto client = makeClient();
    EXPECT_THROW(client->ensureLoaded(v3, nullptr), EngineError);
    EXPECT_TRUE(download.requests().empty());
    expectParakeetError([&] { client->transcribe(speech()); }, ParakeetError::Code::notInitialized,
                        "Parakeet not initialized");
}

}  // namespace
}  // namespace dictova
