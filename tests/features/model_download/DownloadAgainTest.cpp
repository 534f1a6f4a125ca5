// A speech model downloaded again right after a cancel, through the real download code against
// a model hub on a loopback server, while the cancelled transfer takes its time to return.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "arch/TestStore.h"
#include "clients/transcription/HubTestSupport.h"
#include "engines/hub/WhisperModelRepository.h"
#include "features/model_download/ModelDownloadFixture.h"
#include "support/CallLog.h"
#include "support/Gate.h"
#include "support/Polling.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;

class DownloadAgain : public HubTest {
  protected:
    SettingsHome home;
};

TEST_F(DownloadAgain, ASpeechModelDownloadedAgainRightAfterACancelEndsWhole) {
    const std::string file = WhisperModelRepository::modelFileName("tiny");
    // The first answer trickles until it is cancelled; the second comes in a few pieces.
    hub.addFile(kWhisperRepo, file, modelBytes,
                std::vector<ScriptedResponse>{
                    {.chunkSize = 1024, .chunkDelay = 10s},
                    {.chunkSize = modelBytes.size() / 4 + 1, .chunkDelay = 100ms}});

    CallLog order;
    const TranscriptionClient real = TranscriptionClientLive::client(live);
    TranscriptionClient client = real;
    auto firstMayReturn = std::make_shared<Gate>();
    auto downloads = std::make_shared<std::atomic<int>>(0);
    client.downloadModel = [real, firstMayReturn, downloads, &order](
                               const std::string& name, const ProgressCallback& progress,
                               std::stop_token stop) {
        const std::string number = "#" + std::to_string(++*downloads);
        order.add("download " + number);
        // The first download returns late, however it ends.
        struct ReturnLate {
            std::string number;
            Gate& gate;
            CallLog& order;
            ~ReturnLate() {
                if (number == "#1") {
                    gate.wait();
                }
                order.add(number + " returned");
            }
        } late{number, *firstMayReturn, order};
        real.downloadModel(name, progress, stop);
    };
    client.deleteModel = [real, &order](const std::string& name) {
        order.add("delete " + name);
        real.deleteModel(name);
    };

    State initial;
    initial.dictovaSettings.withLock([](DictovaSettings& s) {
        s.selectedModel = "tiny";
        s.hasCompletedModelBootstrap = true;
    });
    TestStore<ModelDownloadFeature> store(initial, [client](Dependencies& dependencies) {
        dependencies.set(client);
        dependencies.set(UuidGenerator::incrementing());
    });
    store.timeout = 3s;
    // Progress, the reloads of the list and the completion are the feature's own tests; this
    // one looks at what ends up on disk.
    store.ignoreReceived([](const ModelDownloadFeature::Action&) { return true; });

    store.send(ModelDownloadFeature::DownloadSelectedModel{}, [](State& s) {
        s.isDownloading = true;
        s.downloadingModelName = "tiny";
        s.activeDownloadID = uuidNumber(0);
    });
    ASSERT_TRUE(pollUntil([&] { return hub.fileRequests(kWhisperRepo, file) == 1; }, 10s));
    store.send(ModelDownloadFeature::CancelDownload{}, [](State& s) {
        s.isDownloading = false;
        s.downloadingModelName.reset();
        s.activeDownloadID.reset();
    });
    store.send(ModelDownloadFeature::DownloadSelectedModel{}, [](State& s) {
        s.isDownloading = true;
        s.downloadingModelName = "tiny";
        s.activeDownloadID = uuidNumber(1);
    });
    firstMayReturn->open();
    ASSERT_TRUE(pollUntil([&] { return order.contains("#2 returned"); }, 60s));
    store.finish();

    // The clean-up of the cancelled download ran once that download had returned, and before
    // the second one touched the model's files.
    EXPECT_EQ(order.all(), (std::vector<std::string>{"download #1", "#1 returned", "delete tiny",
                                                     "download #2", "#2 returned"}));
    EXPECT_EQ(store.state().downloadError, std::nullopt);
    EXPECT_FALSE(store.state().isDownloading);
    EXPECT_TRUE(readFile(folderOf("tiny") / file) == modelBytes) << "the model file is not whole";
    EXPECT_EQ(live->validateModelHealth("tiny"), ModelHealthStatus::downloaded());
}

}  // namespace
}  // namespace dictova::testing
