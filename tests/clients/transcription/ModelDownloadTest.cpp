/*
 * Model downloads are run through the live transcription client against a scripted hub, then
 * judged by what they leave on disk, which engine stays loaded and what progress they report. The
 * hub is filled first with `publish` or `hub.addFile`, or a model is put on disk with `install`,
 * and only then is `live` asked to download. Results are read back from the model's folder, its
 * health status, the fixture's `whisperLoads` counter and the requests the hub recorded. Both
 * counters run on within a test, so a count covers earlier steps too unless the requests were
 * cleared.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "clients/transcription/HubTestSupport.h"
#include "core/log/LogCapture.h"
#include "core/records/DownloadErrorMessage.h"
#include "engines/hub/HubRepository.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using ModelDownload = HubTest;

// Keeps the completed unit counts in the order they arrive, repeats included. The callback holds a
// pointer to this object, so the log must outlive the download it is given to. The mutex guards
// the writes only; the tests read `units` after downloadModel has returned.
struct ProgressLog {
    std::mutex mutex;
    std::vector<std::int64_t> units;
    ProgressCallback callback() {
        return [this](const Progress& progress) {
            std::lock_guard lock(mutex);
            units.push_back(progress.completedUnitCount);
        };
    }
};

// Looks at the direct children of the folder and no deeper. A folder that is missing or can't be
// read ends the loop through the error code, so the answer is then false rather than an exception.
bool hasTemporaryFolder(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with(HubRepository::temporaryFolderPrefix)) {
            return true;
        }
    }
    return false;
}

TEST_F(ModelDownload, ProgressOfAModelAlreadyOnDiskAndOfAnotherRepository) {
    install("tiny");
    ProgressLog onDisk;
    live->downloadModel("tiny", onDisk.callback());
    // The whole sequence is compared, so repeats count: 50 and 100 each arrive twice for a model
    // already on disk, while the other repository below reports 50 once.
    EXPECT_EQ(onDisk.units, (std::vector<std::int64_t>{0, 50, 50, 100, 100}));
    EXPECT_EQ(whisperLoads, 1);  // loaded again even though nothing was downloaded
    EXPECT_EQ(hub.server().requests().size(), 0u);

    selectedRepo = "someone/whisper-custom";
    // The file name has nothing to do with the model name asked for: "custom" must still take
    // ggml-model-q5.bin from this repository, with the README beside it.
    hub.addFile(*selectedRepo, "ggml-model-q5.bin", modelBytes);
    hub.addFile(*selectedRepo, "README.md", "readme");
    ProgressLog other;
    live->downloadModel("custom", other.callback());
    EXPECT_EQ(other.units, (std::vector<std::int64_t>{0, 50, 100, 100}));
    EXPECT_EQ(live->validateModelHealth("custom"), ModelHealthStatus::downloaded());
    EXPECT_TRUE(fs::exists(folderOf("custom") / "README.md"));
    EXPECT_EQ(live->currentModelName(), "custom");
    EXPECT_EQ(whisperLoads, 2);
}

TEST_F(ModelDownload, TheDefaultRepositoryReportsTheDownloadInTheFirstHalf) {
    // Pieces of 512 * 1024 = 524288 bytes let the download report values of its own before the 50
    // that ends its half.
    publish("tiny", ScriptedResponse{.chunkSize = 512 * 1024});
    selectedRepo = kWhisperRepo;  // the default repository named explicitly: its own downloader
    ProgressLog log;

    live->downloadModel("tiny", log.callback());

    // Five entries are the least that make the later checks meaningful. With exactly five, `size()
    // - 4` is index 1, the first value after the opening 0; with four it would be that 0 itself.
    ASSERT_GE(log.units.size(), 5u);
    EXPECT_EQ(log.units.front(), 0);
    const std::vector<std::int64_t> tail(log.units.end() - 3, log.units.end());
    EXPECT_EQ(tail, (std::vector<std::int64_t>{50, 100, 100}));
    // Equal neighbours are allowed because the sequence closes with 100 twice; only a step
    // backwards fails.
    for (std::size_t i = 1; i < log.units.size(); ++i) {
        EXPECT_LE(log.units[i - 1], log.units[i]);
    }
    EXPECT_GT(log.units[log.units.size() - 4], 0);  // download values arrived
    EXPECT_EQ(readFile(folderOf("tiny") / "ggml-tiny.bin"), modelBytes);
    EXPECT_EQ(live->validateModelHealth("tiny"), ModelHealthStatus::downloaded());
    EXPECT_FALSE(hasTemporaryFolder(folderOf("tiny").parent_path()));
    EXPECT_EQ(hub.listingRequests(kWhisperRepo), 1u);
}

TEST_F(ModelDownload, AFailingDownloadLeavesNoFolderAndLogsOnce) {
    struct Case {
        std::string name;
        ScriptedResponse response;
        std::optional<std::optional<std::int64_t>> listedSize;
        // The error carries the HTTP status of the response. The short body sets no failing
        // status, so it is expected to fail with 200.
        int code;
    };
    const std::vector<Case> cases = {
        {"status 500", ScriptedResponse{.status = 500}, std::nullopt, 500},
        {"error page as a model", ScriptedResponse{.status = 404, .body = "Entry not found"},
         std::nullopt, 404},
        {"short body", ScriptedResponse{.body = "tiny"}, std::nullopt, 200},
    };
    ScopedPrivateLogging reveal(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index comes from pointer arithmetic, so the third case becomes "broken2".
        // This needs `c` to be a reference into `cases`; a copy would have an unrelated address.
        const std::string model = "broken" + std::to_string(&c - cases.data());
        publish(model, c.response);
        fs::create_directories(folderOf(model));
        // An older partial file is there before the download starts, so the check for a missing
        // folder also covers leftovers and not just what this attempt wrote.
        writeFile(folderOf(model) / "ggml-old.bin.part", "left from before");
        LogCapture capture(LogCapture::Output::silenced);

        const auto error = errorOf<DomainError>([&] { live->downloadModel(model, {}); });

        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(fs::exists(folderOf(model)));
        EXPECT_FALSE(hasTemporaryFolder(folderOf(model).parent_path()));
        EXPECT_EQ(capture.count("Error downloading model " + model + ": "), 1u);
        EXPECT_FALSE(live->hasWhisperEngine());
    }
}

// A downloaded file that fails the engine's check keeps the previous engine, and is shown as
// needing repair (also after a restart) until a new download replaces it.
TEST_F(ModelDownload, AFailingLoadKeepsThePreviousEngineAndOffersTheModelForRepair) {
    install("tiny");
    live->downloadModel("tiny", {});
    // The hub lists and serves the same 4096 bytes, so the transfer itself succeeds and the
    // failure comes from the engine, as an EngineError and not a DomainError.
    const std::string garbage(4096, 'g');
    hub.addFile(kWhisperRepo, "ggml-garbage.bin", garbage);
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);

    EXPECT_THROW(live->downloadModel("garbage", {}), EngineError);

    const auto damaged = ModelHealthStatus::incomplete({"ggml-garbage.bin"});
    EXPECT_EQ(live->validateModelHealth("garbage"), damaged);
    EXPECT_EQ(makeLive()->validateModelHealth("garbage"), damaged);
    EXPECT_FALSE(live->isModelDownloaded("garbage"));
    EXPECT_EQ(readFile(folderOf("garbage") / "ggml-garbage.bin"), garbage) << "kept until repaired";
    EXPECT_EQ(capture.count("Model garbage failed its check: "), 1u);
    EXPECT_EQ(capture.count("ggml-garbage.bin failed its check; it needs a new download"), 1u);
    EXPECT_TRUE(live->hasWhisperEngine());
    EXPECT_EQ(live->currentModelName(), "tiny");

    // The repair downloads the model again; a good file makes it whole.
    hub.addFile(kWhisperRepo, "ggml-garbage.bin", modelBytes);
    // The failed attempt already fetched this file once; without clearing, the count below would
    // be 2.
    hub.server().clearRequests();
    live->downloadModel("garbage", {});
    EXPECT_EQ(hub.fileRequests(kWhisperRepo, "ggml-garbage.bin"), 1u);
    EXPECT_EQ(live->validateModelHealth("garbage"), ModelHealthStatus::downloaded());
    EXPECT_EQ(live->currentModelName(), "garbage");
}

TEST_F(ModelDownload, TwoCallsForOneModelDownloadItOnce) {
    // The delay between pieces keeps the first transfer running long enough for the second call to
    // meet it.
    publish("tiny", ScriptedResponse{.chunkSize = 256 * 1024, .chunkDelay = 20ms});
    auto first = std::async(std::launch::async, [&] { live->downloadModel("tiny", {}); });
    auto second = std::async(std::launch::async, [&] { live->downloadModel("tiny", {}); });
    first.get();
    second.get();
    EXPECT_EQ(hub.fileRequests(kWhisperRepo, "ggml-tiny.bin"), 1u);
    // Only the transfer is shared. Each of the two calls still loads the model, which makes two
    // loads for one file request.
    EXPECT_EQ(whisperLoads, 2);
    EXPECT_EQ(live->validateModelHealth("tiny"), ModelHealthStatus::downloaded());
}

// A download stopped by its caller, or by deleting the model, ends promptly and leaves
// nothing behind.
TEST_F(ModelDownload, AStoppedDownloadEndsPromptlyAndLeavesNothing) {
    // At most 20 pieces of 16 KiB leave per second, about 320 KiB, so the transfer is still under
    // way when the stop arrives.
    publish("tiny", ScriptedResponse{.chunkSize = 16 * 1024, .chunkDelay = 50ms});
    for (const bool byDeletion : {false, true}) {
        SCOPED_TRACE(byDeletion ? "deleteModel" : "stop token");
        std::stop_source stop;
        std::atomic<bool> started = false;
        auto download = std::async(std::launch::async, [&] {
            live->downloadModel(
                "tiny", [&](const Progress& p) { started = started || p.completedUnitCount > 0; },
                stop.get_token());
        });
        // Waiting for a value above 0 makes the stop hit a running transfer; the opening report of
        // 0 does not count.
        while (!started) {
            std::this_thread::sleep_for(10ms);
        }
        // Taken before the stop is requested because deleteModel runs on this thread, and the time
        // it takes must count towards the limit as well.
        const auto asked = std::chrono::steady_clock::now();
        if (byDeletion) {
            live->deleteModel("tiny");
        } else {
            stop.request_stop();
        }
        ASSERT_EQ(download.wait_for(5s), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
        // Deletion must surface to the downloading caller as the same cancellation, although that
        // caller's own stop token was never triggered.
        try {
            download.get();
            ADD_FAILURE() << "the download finished";
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), URLError::cancelled);
        }
        EXPECT_FALSE(fs::exists(folderOf("tiny")));
        EXPECT_FALSE(hasTemporaryFolder(folderOf("tiny").parent_path()));
    }
}

TEST_F(ModelDownload, BuiltInAndEmptyNamesNeverReachTheWhisperDownload) {
    ProgressLog empty;
    // The refusal comes before the first progress report, so not even a 0 may reach the log.
    const auto error = errorOf<DomainError>([&] { live->downloadModel("", empty.callback()); });
    EXPECT_EQ(error.code(), -3);
    EXPECT_EQ(std::string(error.what()), "Cannot download model: Empty model name");
    EXPECT_TRUE(empty.units.empty());

    live->downloadModel("qwen3-asr-0.6b-coreml", {});
    EXPECT_EQ(live->currentModelName(), "qwen3-asr-0.6b-coreml");
    EXPECT_FALSE(live->hasWhisperEngine());
    EXPECT_TRUE(hub.server().requests().empty());
}

TEST_F(ModelDownload, APatternLoadsTheModelItResolvesTo) {
    // Both names match "base*", and the current model must be the resolved name, not the pattern.
    publish("base-q5");
    publish("base");
    live->downloadModel("base*", {});
    EXPECT_EQ(live->currentModelName(), "base-q5");
    EXPECT_EQ(live->validateModelHealth("base-q5"), ModelHealthStatus::downloaded());
}

}  // namespace
}  // namespace dictova::testing
