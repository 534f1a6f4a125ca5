/*
 * Exercises Qwen3ClientLive from finding model files on disk to transcribing a recording, inside a
 * SpeechModelHome made for each test. Files reach the client either because a test lays them out
 * by hand or through a substitute download that supplies generated models and records each
 * request. Tests then read the outcome from return values, errors, log lines, the folder contents
 * and the recorded requests. Transcription needs a successful ensureLoaded first, and deleting a
 * variant's cache unloads the client, even when another variant was loaded.
 */
#include "clients/qwen3/Qwen3ClientLive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>

#include "clients/clip_preparer/SoundFiles.h"
#include "clients/qwen3/Qwen3Error.h"
#include "clients/speech_models/SpeechModelTestSupport.h"
#include "core/log/LogCapture.h"
#include "engines/common/EngineError.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using test::SpeechModelHome;

// Names are matched with their case: the tests below use altered spellings as unknown variants.
// This one is also the folder name under which both variants live.
const std::string standard = "qwen3-asr-0.6b-coreml";
const std::string lite = "qwen3-asr-0.6b-int8-coreml";
// File names come from the catalogue that the configuration below also starts from, so paths built
// in the tests match those the client looks for.
const Qwen3ModelFiles standardFiles = Qwen3BackendLive::catalogue(Qwen3Model::standard);
const Qwen3ModelFiles liteFiles = Qwen3BackendLive::catalogue(Qwen3Model::lite);

fs::path generated(const std::string& name) {
    return fs::path(DICTOVA_ENGINE_TEST_MODELS) / name;
}
fs::path speech() {
    return fs::path(DICTOVA_ENGINE_TEST_SPEECH) / "1.wav";
}

template <class F>
void expectQwen3Error(F&& call, Qwen3Error::Code code, const std::string& message) {
    test::expectCodedError<Qwen3Error>(std::forward<F>(call), code, "Qwen3", message);
}

// The download is shared by all clients of one test, so its request list covers every client made
// there, including those that stand for a restart.
class Qwen3ClientTest : public ::testing::Test {
  protected:
    fs::path modelFolder() const { return home.dataHome() / "GGML/Models" / standard; }
    // Both variants share modelFolder() and differ just in the last level, so deleting one must
    // stop at that level.
    fs::path defaultFolder(Qwen3Model model) const {
        return modelFolder() / Qwen3BackendLive::variantFolder(model);
    }

    // Sets grow on the shared download as a side effect, so each call resets it, also back to
    // false.
    Qwen3ClientLive::Configuration configuration(bool grow = false) {
        download.grow = grow;
        Qwen3ClientLive::Configuration c;
        c.backend.download = download.function();
        c.backend.threads = 1;
        // Just the expected size is replaced, by 4000 bytes; names and folders stay those of the
        // catalogue.
        c.backend.files = [](Qwen3Model model) {
            auto files = Qwen3BackendLive::catalogue(model);
            files.expectedBytes = 4000;
            return files;
        };
        return c;
    }
    std::shared_ptr<Qwen3ClientLive> makeClient(bool grow = false) {
        return std::make_shared<Qwen3ClientLive>(configuration(grow));
    }

    // Declared before the download, whose callback uses home and garbled through this; both are
    // therefore still alive when the download is destroyed.
    SpeechModelHome home;
    // Files the download serves as bytes that are no model at all.
    std::set<std::string> garbled;
    // Puts the generated speech model and projector in place under the requested names.
    test::GeneratedModelDownload download{[this](const std::string& file) {
        // Serves 4096 bytes of the letter g under the requested name, so the download itself
        // succeeds and the failure comes from checking the content.
        if (garbled.contains(file)) {
            const auto garbage = home.root() / "garbage.gguf";
            std::ofstream(garbage, std::ios::binary | std::ios::trunc) << std::string(4096, 'g');
            return garbage;
        }
        // Any name that does not start with mmproj gets the speech model, so both variants end up
        // with the same generated content.
        return generated(file.starts_with("mmproj") ? "qwen3-test-mmproj.gguf" : "qwen3-test.gguf");
    }};
};

TEST_F(Qwen3ClientTest, AvailabilityKeepsTheTwoVariantsApart) {
    struct Case {
        const char* name;
        fs::path file;
        bool standardAvailable;
        bool liteAvailable;
    };
    // Adds the model level that the variant folders sit in; it is the standard name for the lite
    // variant too.
    const auto models = [](const fs::path& root, const char* vendor) {
        return root / vendor / standard;
    };
    // Folder and file must agree: int8-old still counts as an int8 folder, but the 8-bit file
    // inside f32 satisfies neither variant. The first three cases have no projector and still
    // count, while a projector alone does not.
    const Case cases[] = {
        {"int8 under the xdg cache",
         models(home.cacheHome(), "ggml/models") / "int8/x" / liteFiles.modelFile, false, true},
        {"f32 under the app cache",
         models(home.appCache(), "GGML/Models") / "f32" / standardFiles.modelFile, true, false},
        {"sibling beginning with int8",
         models(home.homeCache(), "ggml/models") / "int8-old" / liteFiles.modelFile, false, true},
        {"f32 folder with the 8-bit file",
         models(home.homeCache(), "ggml/models") / "f32" / liteFiles.modelFile, false, false},
        {"variant folder without the model level",
         home.cacheHome() / "ggml/models/int8" / liteFiles.modelFile, false, false},
        {"projector alone",
         models(home.cacheHome(), "ggml/models") / "int8" / liteFiles.projectorFile, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeechModelHome::makeFile(c.file);
        // A new client per case, together with clearing the home at the end, keeps one layout from
        // influencing the next.
        auto client = makeClient();
        EXPECT_EQ(client->isModelAvailable(standard), c.standardAvailable);
        EXPECT_EQ(client->isModelAvailable(lite), c.liteAvailable);
        home.clear();
    }
}

TEST_F(Qwen3ClientTest, TheDefaultFolderCountsOnlyWithBothFiles) {
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    auto client = makeClient();
    const auto folder = defaultFolder(Qwen3Model::lite);

    // One file at a time: the projector alone is not enough here, and the model file completes the
    // pair.
    SpeechModelHome::makeFile(folder / liteFiles.projectorFile);
    EXPECT_FALSE(client->isModelAvailable(lite));
    SpeechModelHome::makeFile(folder / liteFiles.modelFile);
    EXPECT_TRUE(client->isModelAvailable(lite));
    EXPECT_FALSE(client->isModelAvailable(standard));
    // A wrong first letter gives a plain false and one log line, while ensureLoaded throws for an
    // unknown name.
    EXPECT_FALSE(client->isModelAvailable("Qwen3-asr-0.6b-coreml"));

    // Three checks of known variants log two lines each and the unknown name logs one, which makes
    // seven lines.
    EXPECT_EQ(capture.lines("Qwen3"),
              (std::vector<std::string>{"Checking Qwen3 availability variant=" + lite,
                                        "No Qwen3 cache detected variant=" + lite,
                                        "Checking Qwen3 availability variant=" + lite,
                                        "Found Qwen3 cache at " + folder.string(),
                                        "Checking Qwen3 availability variant=" + standard,
                                        "No Qwen3 cache detected variant=" + standard,
                                        "Unknown Qwen3 variant requested: Qwen3-asr-0.6b-coreml"}));
}

TEST_F(Qwen3ClientTest, DeletionRemovesTheDefaultFolderAndEveryCandidateOfTheVariant) {
    // One folder from each kind of place: the default folder, an exact int8 candidate and one that
    // merely begins with int8.
    const std::vector<fs::path> removed = {
        defaultFolder(Qwen3Model::lite),
        home.cacheHome() / "ggml/models" / standard / "int8",
        home.homeCache() / "GGML/Models" / standard / "int8-partial",
    };
    // These must survive: both folders of the other variant, and an int8 folder that lacks the
    // model level and so is no candidate.
    const std::vector<fs::path> kept = {
        defaultFolder(Qwen3Model::standard),
        home.cacheHome() / "ggml/models" / standard / "f32",
        home.cacheHome() / "ggml/models/int8",
    };
    for (const auto& folder : removed)
        SpeechModelHome::makeFile(folder / liteFiles.modelFile);
    for (const auto& folder : kept)
        SpeechModelHome::makeFile(folder / "file");
    auto client = makeClient();

    // An unknown name returns normally, and the kept folders are checked after it as well, so it
    // must not widen into deleting other variants.
    client->deleteCache("qwen3-asr-0.6b-INT8-coreml");
    client->deleteCache(lite);

    for (const auto& folder : removed)
        EXPECT_FALSE(fs::exists(folder)) << folder;
    for (const auto& folder : kept)
        EXPECT_TRUE(fs::exists(folder)) << folder;
    client->deleteCache(lite);  // nothing left: returns normally
}

TEST_F(Qwen3ClientTest, AnEmptyCacheHomeIsNeverSearchedOrDeleted) {
    const auto cwd = home.root() / "cwd";
    // An empty cache home joined with ggml/models would give a relative path, which resolves
    // against the current directory. The model is laid out just where such a search would find it.
    const auto model = cwd / "ggml/models" / standard / "int8" / liteFiles.modelFile;
    SpeechModelHome::makeFile(model);
    const auto previous = fs::current_path();
    fs::current_path(cwd);
    ::setenv("XDG_CACHE_HOME", "", 1);
    // Made after the variable is emptied and while cwd is current, so a relative search would
    // succeed if it were tried.
    auto client = makeClient();
    EXPECT_FALSE(client->isModelAvailable(lite));
    client->deleteCache(lite);
    // The current directory belongs to the whole process, so it is put back before anything else
    // runs.
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(model));
}

TEST_F(Qwen3ClientTest, OwnErrorsCarryTheirDomainCodeAndText) {
    auto client = makeClient();
    expectQwen3Error([&] { client->transcribe(speech(), std::nullopt); },
                     Qwen3Error::Code::notInitialized, "Qwen3 not initialized");
    // Differs from the standard name just in the case of its ending, and the message repeats the
    // name as it was given.
    expectQwen3Error([&] { client->ensureLoaded("qwen3-asr-0.6b-COREML", nullptr); },
                     Qwen3Error::Code::unsupportedVariant,
                     "Unsupported Qwen3 variant: qwen3-asr-0.6b-COREML");

    // Where the engine cannot run, nothing reaches a backend.
    auto c = configuration();
    int asked = 0;
    // The answer is false each time, and the counter shows whether the client asks again or
    // remembers the first answer.
    c.engineAvailable = [&] {
        ++asked;
        return false;
    };
    // With both files in place lite would be available, so the false below can come just from
    // engineAvailable.
    SpeechModelHome::makeFile(defaultFolder(Qwen3Model::lite) / liteFiles.modelFile);
    SpeechModelHome::makeFile(defaultFolder(Qwen3Model::lite) / liteFiles.projectorFile);
    auto gated = Qwen3ClientLive::make(c);
    EXPECT_FALSE(gated.isModelAvailable(lite));
    expectQwen3Error([&] { gated.ensureLoaded(lite, nullptr); },
                     Qwen3Error::Code::engineUnavailable, "Qwen3 requires macOS 15 or newer");
    // With the engine unavailable the error is notAvailable, not the notInitialized that an
    // ordinary client gives before loading.
    expectQwen3Error([&] { gated.transcribe(speech(), "en"); }, Qwen3Error::Code::notAvailable,
                     "Qwen3 not available");
    // Returns without an error but leaves the files alone.
    gated.deleteCache(lite);
    EXPECT_TRUE(fs::exists(defaultFolder(Qwen3Model::lite) / liteFiles.modelFile));
    // One question each from isModelAvailable, ensureLoaded, transcribe and deleteCache.
    EXPECT_EQ(asked, 4) << "asked again on every use";
    EXPECT_TRUE(download.requests().empty());
}

TEST_F(Qwen3ClientTest, ALoadReportsOneThenTheFolderEstimateThenOneHundredAndNothingAfter) {
    auto client = makeClient(/*grow=*/true);
    test::ProgressLog progress;

    client->ensureLoaded(lite, progress.callback());
    // Copied at once, so that reports arriving later show up as a difference.
    const auto atReturn = progress.units();
    // Leaves time for a reporter that was not stopped with the load to send another value.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    EXPECT_EQ(progress.units(), atReturn) << "a report after the load ended";
    test::expectLoadProgress(atReturn);
    // ASSERT guards the indexing below, which would read past the end of an empty list.
    ASSERT_EQ(download.requests().size(), 1u);
    EXPECT_EQ(download.requests()[0].repository, "ggml-org/Qwen3-ASR-0.6B-GGUF");
    EXPECT_EQ(download.requests()[0].files,
              (std::vector<std::string>{liteFiles.modelFile, liteFiles.projectorFile}));
    EXPECT_EQ(download.requests()[0].folder, defaultFolder(Qwen3Model::lite));

    // The variant is already loaded, so a second call reports no progress and the request count
    // stays at one.
    test::ProgressLog again;
    client->ensureLoaded(lite, again.callback());
    EXPECT_TRUE(again.units().empty());
    EXPECT_EQ(download.requests().size(), 1u);
}

// A downloaded file that fails the engine's check (the speech model or the audio projector) is
// named for repair and the variant is not available, also after a restart; the next load
// downloads that file again, and only it.
TEST_F(Qwen3ClientTest, AFileThatFailsItsCheckIsOfferedForRepairAndReplacedByTheNextLoad) {
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);
    // Each file is bad in turn while the other is good, so the damage has to be traced to the
    // right one.
    for (const auto& bad : {liteFiles.modelFile, liteFiles.projectorFile}) {
        SCOPED_TRACE(bad);
        garbled = {bad};
        auto client = makeClient();

        EXPECT_THROW(client->ensureLoaded(lite, nullptr), EngineError);
        EXPECT_FALSE(client->isModelAvailable(lite));
        // A fresh client stands for a restart: the damage must be known from what is on disk, not
        // from the memory of the client that failed.
        EXPECT_FALSE(makeClient()->isModelAvailable(lite));
        EXPECT_EQ(makeClient()->damagedFiles(lite), std::vector<std::string>{bad});
        EXPECT_TRUE(client->damagedFiles(standard).empty());
        // Counts to one although several clients have asked about the file since, so the failure
        // is logged once and not on each question.
        EXPECT_EQ(capture.count(bad + " failed its check; it needs a new download"), 1u);

        // From here the download serves proper content; the request that follows must name just
        // the bad file, since the other one passed.
        garbled.clear();
        client->ensureLoaded(lite, nullptr);
        EXPECT_EQ(download.requests().back().files, std::vector<std::string>{bad});
        EXPECT_TRUE(makeClient()->isModelAvailable(lite));
        EXPECT_TRUE(client->damagedFiles(lite).empty());
        EXPECT_EQ(client->transcribe(speech(), std::nullopt), "dictova");
        // Empties the folder and unloads, so the second pass has to download both files again.
        client->deleteCache(lite);
    }
}

TEST_F(Qwen3ClientTest, LoadsAndTranscribesWithTheGeneratedModel) {
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    // Only the projector is missing: only it is fetched.
    fs::create_directories(defaultFolder(Qwen3Model::standard));
    // With the speech model already in its default folder, the projector is the one file left to
    // request.
    fs::copy_file(generated("qwen3-test.gguf"),
                  defaultFolder(Qwen3Model::standard) / standardFiles.modelFile);
    auto record = Qwen3ClientLive::make(configuration());

    record.ensureLoaded(standard, nullptr);

    ASSERT_EQ(download.requests().size(), 1u);
    EXPECT_EQ(download.requests()[0].files, std::vector<std::string>{standardFiles.projectorFile});
    // The generated model answers with this fixed word, with or without a language hint.
    EXPECT_EQ(record.transcribe(speech(), std::nullopt), "dictova");
    EXPECT_EQ(record.transcribe(speech(), "de"), "dictova");
    EXPECT_TRUE(capture.contains("Qwen3", "Starting Qwen3 load variant=" + standard));
    EXPECT_TRUE(capture.contains("Qwen3", "Qwen3 ensureLoaded completed in "));
    EXPECT_TRUE(capture.contains("Qwen3", "Transcribing with Qwen3 file=1.wav"));
    EXPECT_TRUE(capture.contains("Qwen3", "Qwen3 transcription finished in "));
}

TEST_F(Qwen3ClientTest, ReadsRecordingsOfAnyRateAndChannelCount) {
    auto client = makeClient();
    client->ensureLoaded(lite, nullptr);
    const auto stereo = home.root() / "stereo.wav";
    // Two seconds of interleaved stereo: 44100 frames times 2 channels times 2 seconds gives
    // 176400 samples.
    std::vector<float> samples(44100 * 2 * 2);
    // A repeatable pattern between -0.15 and just under 0.15. For i = 1, 7919 % 200 is 119, which
    // gives 0.3 * 119 / 200 - 0.15 = 0.0285.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>((i * 7919) % 200) / 200.0f - 0.15f;
    test::writeSoundFile(stereo, {44100, 2, samples, SF_FORMAT_WAV | SF_FORMAT_PCM_16});

    EXPECT_EQ(client->transcribe(stereo, "en"), "dictova");
    EXPECT_THROW(client->transcribe(home.root() / "missing.wav", "en"), std::runtime_error);
}

TEST_F(Qwen3ClientTest, DeletingTheOtherVariantUnloadsAndAReloadUsesTheFilesOnDisk) {
    auto client = makeClient();
    client->ensureLoaded(standard, nullptr);
    // Lite was never loaded here, yet the call also unloads standard, as the next error shows; the
    // files of standard stay on disk.
    client->deleteCache(lite);

    expectQwen3Error([&] { client->transcribe(speech(), std::nullopt); },
                     Qwen3Error::Code::notInitialized, "Qwen3 not initialized");
    client->ensureLoaded(standard, nullptr);
    EXPECT_EQ(client->transcribe(speech(), std::nullopt), "dictova");
    // Still the single request of the first load, so the reload took its files from disk.
    EXPECT_EQ(download.requests().size(), 1u);
}

TEST_F(Qwen3ClientTest, ConcurrentLoadsOfOneVariantDownloadOnceAndAFailureReachesBoth) {
    auto client = makeClient(/*grow=*/true);
    download.fail = true;
    // Turns either outcome into a string, so that both threads' results can be compared after
    // get().
    const auto attempt = [&] {
        // The async policy forces a thread of its own; a deferred call would not run until get()
        // and the two loads would never overlap.
        return std::async(std::launch::async, [&] {
            try {
                client->ensureLoaded(lite, nullptr);
                return std::string("loaded");
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
    };
    auto a = attempt();
    // Gives the first load a head start. The single request below depends on the second call
    // joining while that download is still under way; a call made after the failure would start
    // another.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto b = attempt();
    EXPECT_EQ(a.get(), "The hub is unreachable");
    EXPECT_EQ(b.get(), "The hub is unreachable");
    EXPECT_EQ(download.requests().size(), 1u);
}

}  // namespace
}  // namespace dictova
