// The local language-model catalogue and its downloads, against a model hub on a loopback
// server.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>

#include "app/live/local_llm_download/LocalLLMDownloadClientLive.h"
#include "core/records/DownloadErrorMessage.h"
#include "features/settings/LocalLLMCatalog.h"
#include "features/settings/SettingsFixture.h"
#include "support/LoopbackHttpServer.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Health = LocalLLMHealthStatus;

// Expected after a completed download and after a deletion, the two events here that change the
// space in use.
const Action refreshStorage = Feature::ModelDownload{ModelDownloadFeature::RefreshStorageInfo{}};

// Builds one catalogue row as JSON. The text in extra goes right before the closing brace, so it
// has to begin with a comma. The repo name made from the id must agree with the path that serve()
// registers.
std::string row(const std::string& id, const std::string& file, const std::string& extra = "") {
    return R"({"displayName": "Model )" + id + R"(", "modelId": ")" + id +
           R"(", "parameters": "0.5B", "quantization": "Q4_K_M", "storageSize": "1 KB",
              "storageSizeBytes": 1000, "recommendedRAMGB": 1.5, "contextLength": 2048,
              "supportedLanguages": "en", "repo": "org/)" +
           id + R"(-GGUF", "filename": ")" + file + "\"" + extra + "}";
}

// Each test runs against a catalogue of two models, "tiny" at index 0 and "small" at index 1. The
// helpers progressed() and receiveCompletion() rely on that order, since they address "tiny" by
// its position or name.
class LocalLLMDownloadTest : public SettingsTest {
  protected:
    // The server is a member and therefore already constructed here, so its address can be
    // published before a test creates a client.
    LocalLLMDownloadTest() {
        ::setenv("DICTOVA_MODEL_HUB_BASE_URL", server.baseURL().c_str(), 1);
        writeCatalogue("[" + row("tiny", "tiny.gguf") + "," + row("small", "small.gguf") + "]");
    }
    ~LocalLLMDownloadTest() override {
        // The store belongs to the base class and would otherwise outlive the members of this
        // class. Destroying it first keeps a running download from meeting a server that is
        // already gone.
        store.reset();
        ::unsetenv("DICTOVA_MODEL_HUB_BASE_URL");
    }

    void writeCatalogue(const std::string& text) {
        TestHome::write(resources / "llm-models.json", text);
    }
    std::filesystem::path folder(const std::string& id) const {
        return home.appFolder() / "llm-models" / id;
    }
    void serve(const std::string& id, ScriptedResponse response) {
        // The path is registered without a query, although the client asks for it with
        // "?download=true".
        server.route("GET", "/org/" + id + "-GGUF/resolve/main/" + id + ".gguf",
                     std::move(response));
    }

    // A store whose catalogue is loaded, downloading from the loopback hub (or through
    // `client`).
    void loadCatalogue(std::optional<LocalLLMDownloadClient> client = std::nullopt) {
        // The lambda holds its own copy of the client, so it does not depend on the parameter
        // still being alive.
        makeStore(State{}, [client](Dependencies& d) {
            d.set(client ? *client : localLLMDownloadClientLive());
        });
        store->send(Feature::LoadLocalLLMModels{});
        // Loads the catalogue separately to learn what the store should receive. The health in it
        // is read from the model folders, so a test that needs files on disk must write them
        // before calling this helper.
        catalogue = loadBundledLocalLLMModels();
        store->receive(Feature::LocalLLMModelsLoaded{catalogue},
                       [&](State& s) { s.localLLMModels = catalogue; });
    }

    // The state change of a download that starts for the model at `index`.
    std::function<void(State&)> started(std::size_t index) {
        // The index is captured by value because the returned function runs after this call has
        // ended. Progress restarts at 0 both in the overall figure and in the model's own status.
        return [index](State& s) {
            s.isDownloadingLocalLLM = true;
            s.downloadingLocalLLMModelId = s.localLLMModels[index].modelId;
            s.localLLMDownloadProgress = 0;
            s.localLLMModels[index].healthStatus = Health::downloading(0);
        };
    }
    std::function<void(State&)> progressed(double fraction) {
        return [fraction](State& s) {
            s.localLLMDownloadProgress = fraction;
            s.localLLMModels[0].healthStatus = Health::downloading(fraction);
        };
    }
    void receiveCompletion() {
        // Completion leaves localLLMDownloadProgress at its last value; only the running flag, the
        // model id and the health change.
        store->receive(Feature::LocalLLMDownloadCompleted{"tiny"}, [](State& s) {
            s.isDownloadingLocalLLM = false;
            s.downloadingLocalLLMModelId.reset();
            s.localLLMModels[0].healthStatus = Health::downloaded();
        });
        store->receive(refreshStorage);
    }

    LoopbackHttpServer server;
    std::vector<LocalLLMModelInfo> catalogue;
    // With 1000 bytes, a first piece of 100 bytes is reported as 0.1.
    const std::string body = std::string(1000, 'g');
};

// Health depends on which files exist, not on what they contain: two empty files count as a
// downloaded model. Having only one of them, or just the folder, is incomplete, while no folder at
// all means not downloaded.
TEST_F(LocalLLMDownloadTest, TheCatalogueHealthComesFromTheFolders) {
    struct Row {
        const char* name;
        std::vector<std::string> files;  // inside the model's folder; "" makes just the folder
        Health health;
    };
    const Health incomplete = Health::incomplete("Missing model file or manifest");
    const Row rows[] = {
        {"nothing on disk", {}, Health::notDownloaded()},
        {"an empty folder", {""}, incomplete},
        {"the model file alone", {"tiny.gguf"}, incomplete},
        {"the manifest alone", {"manifest.json"}, incomplete},
        {"both, whatever they hold", {"tiny.gguf", "manifest.json"}, Health::downloaded()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Removes what the previous row left behind, so that the first row and any later one start
        // without a folder.
        std::filesystem::remove_all(folder("tiny"));
        for (const auto& file : r.files) {
            std::filesystem::create_directories(folder("tiny"));
            if (!file.empty()) {
                TestHome::write(folder("tiny") / file, "");
            }
        }
        const auto models = loadBundledLocalLLMModels();
        ASSERT_EQ(models.size(), 2u);
        EXPECT_EQ(models[0].healthStatus, r.health);
        // The other model has no files in any row and must not be affected by its neighbour.
        EXPECT_EQ(models[1].healthStatus, Health::notDownloaded());
    }
}

// A row that cannot be parsed voids the whole catalogue, even the good rows beside it, and logs
// one error. A row whose id or filename leads out of its folder is treated differently: it alone
// is left out, without that error.
TEST_F(LocalLLMDownloadTest, ABadCatalogueGivesNoModelsAndOneErrorLine) {
    struct Row {
        const char* name;
        std::optional<std::string> text;
        std::vector<std::string> ids;
        std::size_t errors;
    };
    const Row rows[] = {
        {"missing", std::nullopt, {}, 1},
        {"not JSON", "{", {}, 1},
        {"a row without filename",
         "[" + row("tiny", "tiny.gguf") + R"(, {"displayName": "x", "modelId": "y"}])",
         {},
         1},
        {"subtitle is optional",
         "[" + row("tiny", "tiny.gguf", R"(, "subtitle": "fast")") + "]",
         {"tiny"},
         0},
        {"a row escaping its folder is skipped",
         "[" + row("../x", "tiny.gguf") + "," + row("small", "../../evil") + "," +
             row("tiny", "tiny.gguf") + "]",
         {"tiny"},
         0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The fixture has already written a catalogue, so it has to go before the row for a
        // missing file means anything.
        std::filesystem::remove(resources / "llm-models.json");
        if (r.text) {
            writeCatalogue(*r.text);
        }
        // Created afresh in each row, before the load, so the count below covers this row alone.
        LogCapture log(LogCapture::Output::silenced);
        std::vector<std::string> ids;
        for (const auto& model : loadBundledLocalLLMModels()) {
            ids.push_back(model.modelId);
        }
        EXPECT_EQ(ids, r.ids);
        EXPECT_EQ(log.count("Failed to load llm-models.json from bundle"), r.errors);
    }
}

// The whole body arrives with a known length, so one report of 1.0 is followed by the completion.
// By then the model file and the manifest are in place and the model is selected.
TEST_F(LocalLLMDownloadTest, ADownloadWritesTheFileAndItsManifestAndSelectsTheModel) {
    serve("tiny", {.body = body});
    loadCatalogue();
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    store->receive(Feature::LocalLLMDownloadProgress{1.0}, progressed(1.0));
    receiveCompletion();
    EXPECT_EQ(TestHome::read(folder("tiny") / "tiny.gguf"), body);
    // Compared as exact text, so the order of the fields, the lack of spaces and the form of 1.5
    // are all fixed by this check.
    EXPECT_EQ(TestHome::read(folder("tiny") / "manifest.json"),
              R"({"modelId":"tiny","displayName":"Model tiny","repo":"org/tiny-GGUF",)"
              R"("filename":"tiny.gguf","quantization":"Q4_K_M","contextLength":2048,)"
              R"("recommendedRAMGB":1.5,"parameters":"0.5B"})");
    // Counts the entries of the folder: exactly two, so no temporary file is left beside the model
    // and its manifest.
    EXPECT_EQ(std::vector<std::string>({"tiny.gguf", "manifest.json"}).size(),
              static_cast<std::size_t>(
                  std::distance(std::filesystem::directory_iterator(folder("tiny")), {})));
    // No model was selected before, so the download selects its own. An earlier selection would be
    // kept.
    EXPECT_EQ(settings().aiEnhanceLocalModelId, "tiny");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/org/tiny-GGUF/resolve/main/tiny.gguf?download=true");
}

// Without an announced length there is no total to divide by, so no progress action comes between
// the start and the completion.
TEST_F(LocalLLMDownloadTest, AChunkedAnswerReportsNoProgress) {
    setSettings([](DictovaSettings& s) { s.aiEnhanceLocalModelId = "small"; });
    serve("tiny", {.body = body, .chunkSize = 100, .announceLength = false});
    loadCatalogue();
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    receiveCompletion();
    EXPECT_EQ(TestHome::read(folder("tiny") / "tiny.gguf"), body);
    // The selection made beforehand stays, even though "small" itself is not on disk.
    EXPECT_EQ(settings().aiEnhanceLocalModelId, "small");
}

// The Location header holds only a path, which has to be resolved against the address of the hub.
// Progress and the stored file come from the final answer, not from the redirect.
TEST_F(LocalLLMDownloadTest, ARedirectIsFollowed) {
    serve("tiny", {.status = 302, .headers = {{"Location", "/cdn/blob"}}});
    server.route("GET", "/cdn/blob", ScriptedResponse{.body = body});
    loadCatalogue();
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    store->receive(Feature::LocalLLMDownloadProgress{1.0}, progressed(1.0));
    receiveCompletion();
    EXPECT_EQ(TestHome::read(folder("tiny") / "tiny.gguf"), body);
}

// The text of a 404 page must not end up as a model file, and a transfer that stops after 400 of
// 1000 bytes must count as failed, not as a shorter model.
TEST_F(LocalLLMDownloadTest, FailedTransfersWriteNothing) {
    struct Row {
        const char* name;
        ScriptedResponse response;
    };
    const Row rows[] = {
        {"not found", {.status = 404, .body = "Entry not found"}},
        {"cut short", {.body = body, .dropAfterBytes = 400}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A failed download leaves its empty folder behind, and the next catalogue load would
        // report that folder as incomplete.
        std::filesystem::remove_all(folder("tiny"));
        serve("tiny", r.response);
        LogCapture log(LogCapture::Output::silenced);
        loadCatalogue();
        store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
        // The rows need not take the same steps before they fail, so the received actions are
        // skipped and only the final state is checked.
        store->skipReceivedActions();
        const State after = store->state();
        ASSERT_TRUE(
            std::holds_alternative<Health::Failed>(after.localLLMModels[0].healthStatus.value()));
        EXPECT_FALSE(after.isDownloadingLocalLLM);
        EXPECT_FALSE(after.downloadingLocalLLMModelId);
        EXPECT_TRUE(log.contains(LogLevel::error, "Settings", "Local LLM download failed: "));
        // The folder has to exist for this check, so a failure keeps it, empty. Cancelling a first
        // download removes it instead.
        EXPECT_TRUE(std::filesystem::is_empty(folder("tiny")));
        // Ends this store while the row's log capture is still alive and before the next row
        // deletes the folder.
        store.reset();
    }
}

// The server sends 100 of 1000 bytes and then pauses for ten seconds, which keeps the download at
// 0.1 long enough to be cancelled.
TEST_F(LocalLLMDownloadTest, CancellingAFirstDownloadRemovesItsFolder) {
    serve("tiny", {.body = body, .chunkSize = 100, .chunkDelay = 10s});
    loadCatalogue();
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    store->receive(Feature::LocalLLMDownloadProgress{0.1}, progressed(0.1));
    // One download at a time.
    store->send(Feature::DownloadLocalLLMModel{"small"});
    // The state goes back to not downloaded as soon as the cancel is handled. The folder is
    // checked only after finish, because the transfer has to wind down first.
    store->send(Feature::CancelLocalLLMDownload{}, [](State& s) {
        s.isDownloadingLocalLLM = false;
        s.downloadingLocalLLMModelId.reset();
        s.localLLMModels[0].healthStatus = Health::notDownloaded();
    });
    store->finish();
    EXPECT_FALSE(std::filesystem::exists(folder("tiny")));
    // A cancelled download must not select its model.
    EXPECT_EQ(settings().aiEnhanceLocalModelId, "");
}

// Separates two moments: the state shows the cancel at once, but the folder may go only after
// fetch has returned. Removing it earlier would pull it away from a transfer that is still
// writing.
TEST_F(LocalLLMDownloadTest, ACancelledDownloadKeepsItsFolderUntilItHasReturned) {
    // A transfer that still writes a last piece after it was told to stop.
    auto mayReturn = std::make_shared<Gate>();
    LocalLLMDownloadClient slow;
    slow.hubBaseURL = [this] { return server.baseURL() + "/"; };
    // The gate is held through a shared pointer, so it stays valid for as long as any copy of this
    // function exists.
    slow.fetch = [mayReturn](const std::string&, const std::filesystem::path& destination,
                             const ModelFileProgress&, std::stop_token stop) -> ModelFileTransfer {
        TestHome::write(destination, "first");
        {
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            IdleWait idle;
            // The predicate is always false, so only a stop request can end this wait;
            // std::condition_variable_any wakes up for it without a notify.
            stopped.wait(lock, stop, [] { return false; });
        }
        // Stays here, already told to stop, until the test has looked at the folder. The late
        // write and the cancellation error come after that.
        mayReturn->wait();
        TestHome::write(destination, "first and last");
        throw URLError(URLError::cancelled, "cancelled");
    };
    loadCatalogue(slow);
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    store->send(Feature::CancelLocalLLMDownload{}, [](State& s) {
        s.isDownloadingLocalLLM = false;
        s.downloadingLocalLLMModelId.reset();
        s.localLLMModels[0].healthStatus = Health::notDownloaded();
    });
    // The gate is still closed, so the transfer cannot have returned yet and the folder has to be
    // there.
    EXPECT_TRUE(std::filesystem::exists(folder("tiny"))) << "removed under a running download";
    // Must come before finish, as the transfer cannot end while the gate is closed.
    mayReturn->open();
    store->finish();
    EXPECT_FALSE(std::filesystem::exists(folder("tiny")));
}

// The user cancels and at once downloads the same model again, while the cancelled transfer
// takes its time to return: the clean-up of the first must not touch the files of the second,
// and the second ends whole.
TEST_F(LocalLLMDownloadTest, DownloadingAgainRightAfterACancelEndsWithTheWholeModel) {
    // The first answer trickles until it is cancelled; the second comes in a few pieces.
    server.routeInTurn(
        "GET", "/org/tiny-GGUF/resolve/main/tiny.gguf",
        std::vector<ScriptedResponse>{{.body = body, .chunkSize = 100, .chunkDelay = 10s},
                                      {.body = body, .chunkSize = 250, .chunkDelay = 100ms}});
    // A separate copy, because the fetch of client is replaced below and the replacement still
    // needs the live one to call.
    const LocalLLMDownloadClient live = localLLMDownloadClientLive();
    LocalLLMDownloadClient client = live;
    auto firstMayReturn = std::make_shared<Gate>();
    auto transfers = std::make_shared<std::atomic<int>>(0);
    client.fetch = [live, firstMayReturn, transfers](
                       const std::string& url, const std::filesystem::path& destination,
                       const ModelFileProgress& progress, std::stop_token stop) {
        // The first transfer returns late, however it ends.
        struct ReturnLate {
            bool first;
            Gate& gate;
            // Waiting in the destructor covers both ways out of the live fetch, a normal return
            // and an exception. Only the first transfer waits, as the counter goes from 0 to 1 for
            // it.
            ~ReturnLate() {
                if (first) {
                    gate.wait();
                }
            }
        } late{++*transfers == 1, *firstMayReturn};
        return live.fetch(url, destination, progress, stop);
    };
    LogCapture log(LogCapture::Output::silenced);
    loadCatalogue(client);
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    store->receive(Feature::LocalLLMDownloadProgress{0.1}, progressed(0.1));
    store->send(Feature::CancelLocalLLMDownload{}, [](State& s) {
        s.isDownloadingLocalLLM = false;
        s.downloadingLocalLLMModelId.reset();
        s.localLLMModels[0].healthStatus = Health::notDownloaded();
    });
    // Accepted at once, because the cancel has already cleared the running state even though the
    // first transfer is still held at the gate.
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    // Opened only now, so the clean-up of the first download happens when the second has already
    // been requested.
    firstMayReturn->open();

    // How many progress reports the pieces give depends on their timing; the storage figures
    // are the model-download feature's to check.
    store->ignoreReceived([](const Action& action) {
        // Null for any action that does not belong to the child feature, which is why it is tested
        // before use.
        const auto* child = std::get_if<Feature::ModelDownload>(&action);
        return std::holds_alternative<Feature::LocalLLMDownloadProgress>(action) ||
               (child &&
                std::holds_alternative<ModelDownloadFeature::StorageInfoLoaded>(child->action));
    });
    receiveCompletion();
    store->finish();
    EXPECT_EQ(TestHome::read(folder("tiny") / "tiny.gguf"), body);
    EXPECT_TRUE(std::filesystem::exists(folder("tiny") / "manifest.json"));
    // A cancelled transfer is not a failure and must not be logged as one.
    EXPECT_FALSE(log.contains(LogLevel::error, "Settings", "Local LLM download failed: "));
    // Shows that the second request started a transfer of its own instead of joining the cancelled
    // one.
    EXPECT_EQ(transfers->load(), 2);
}

// A repeat download must not write over the model in use before it is complete. After the cancel
// the old file has its old content and the status returns to downloaded, not to not downloaded,
// since the model and the manifest are both still there.
TEST_F(LocalLLMDownloadTest, CancellingARepeatDownloadKeepsTheWorkingModel) {
    std::filesystem::create_directories(folder("tiny"));
    TestHome::write(folder("tiny") / "tiny.gguf", "working model");
    TestHome::write(folder("tiny") / "manifest.json", "{}");
    serve("tiny", {.body = body, .chunkSize = 100, .chunkDelay = 10s});
    loadCatalogue();
    store->send(Feature::DownloadLocalLLMModel{"tiny"}, started(0));
    store->receive(Feature::LocalLLMDownloadProgress{0.1}, progressed(0.1));
    store->send(Feature::CancelLocalLLMDownload{}, [](State& s) {
        s.isDownloadingLocalLLM = false;
        s.downloadingLocalLLMModelId.reset();
        s.localLLMModels[0].healthStatus = Health::downloaded();
    });
    store->finish();
    EXPECT_EQ(TestHome::read(folder("tiny") / "tiny.gguf"), "working model");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder("tiny"))) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    // The exact list also shows that no partial file stays behind.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"manifest.json", "tiny.gguf"}));
}

// Deleting a model clears the selection only if that model was selected: removing "small" leaves
// "tiny" selected, and removing "tiny" empties the setting.
TEST_F(LocalLLMDownloadTest, DeletingSelectingAndShowingModels) {
    std::filesystem::create_directories(folder("tiny"));
    TestHome::write(folder("tiny") / "tiny.gguf", "model");
    TestHome::write(folder("tiny") / "manifest.json", "{}");
    setSettings([](DictovaSettings& s) { s.aiEnhanceLocalModelId = "tiny"; });
    loadCatalogue();

    store->send(Feature::OpenLocalLLMModelLocation{"tiny"});
    store->send(Feature::OpenLocalLLMModelLocation{"unknown"});
    // Nothing of "small" is on disk, so its status stays as it was, yet the storage figures are
    // refreshed all the same.
    store->send(Feature::DeleteLocalLLMModel{"small"},
                [](State& s) { s.localLLMModels[1].healthStatus = Health::notDownloaded(); });
    store->receive(refreshStorage);
    EXPECT_EQ(settings().aiEnhanceLocalModelId, "tiny");
    store->send(Feature::DeleteLocalLLMModel{"tiny"},
                [](State& s) { s.localLLMModels[0].healthStatus = Health::notDownloaded(); });
    store->receive(refreshStorage);
    EXPECT_FALSE(std::filesystem::exists(folder("tiny")));
    EXPECT_EQ(settings().aiEnhanceLocalModelId, "");

    // Selecting stores the id without looking it up in the catalogue. A download does need the
    // catalogue row, so for the same id it does nothing.
    store->send(Feature::SelectLocalLLMModel{"not-in-the-catalogue"});
    EXPECT_EQ(settings().aiEnhanceLocalModelId, "not-in-the-catalogue");
    store->send(Feature::DownloadLocalLLMModel{"not-in-the-catalogue"});
    // A late report with no download running only moves the figure.
    store->send(Feature::LocalLLMDownloadProgress{0.5},
                [](State& s) { s.localLLMDownloadProgress = 0.5; });
    store->finish();
    // Exactly one call: the folder of "tiny" was shown, and the unknown id opened nothing.
    EXPECT_EQ(calls.all(),
              (std::vector<std::string>{"fileManager.show(" + folder("tiny").string() + ")"}));
}

}  // namespace
}  // namespace dictova::testing
