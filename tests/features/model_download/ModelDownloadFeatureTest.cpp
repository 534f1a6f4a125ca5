/*
 * Drives the model-download feature through a test store and checks two things: the state changes
 * each action makes, and the shared settings and bootstrap value the feature writes beside them. A
 * test sets the settings, builds a client with scripted operations, hands it to makeStore, then
 * alternates `send` for user actions with `receive` for the actions the feature's own work sends
 * back. The closure passed along edits the expected state, and a call without one expects no
 * change. Settings may change after the store exists, because fixture and store share them, but
 * the client is passed by value and must be complete before makeStore.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <stdexcept>
#include <thread>

#include "arch/IdleWait.h"
#include "core/records/DownloadErrorMessage.h"
#include "features/model_download/ModelDownloadFixture.h"
#include "features/settings/model_download/CuratedCatalog.h"

namespace dictova::testing {
namespace {

// Runs `done` when the calling thread ends, after whatever it did once its work returned.
void atThreadEnd(std::function<void()> done) {
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() {
            // Calling an empty std::function throws, and an exception leaving a destructor ends
            // the process, so a slot without a callback is skipped.
            if (run) {
                run();
            }
        }
    };
    // Each thread gets its own slot, built on its first call here and destroyed when that thread
    // exits, which is what fires the callback. A second call on the same thread replaces the
    // pending callback instead of adding to it.
    thread_local AtEnd atEnd;
    atEnd.run = std::move(done);
}

// These four names turn up in every list the feature builds. Those the client did not deliver
// stand at the front in the order qwen, qwenLite, v2, v3, so the expected lists below depend on
// that order.
const std::string v2 = "parakeet-tdt-0.6b-v2-coreml";
const std::string v3 = "parakeet-tdt-0.6b-v3-coreml";
const std::string qwen = "qwen3-asr-0.6b-coreml";
const std::string qwenLite = "qwen3-asr-0.6b-int8-coreml";

ModelInfo model(std::string name, ModelHealthStatus health = ModelHealthStatus::notDownloaded()) {
    return ModelInfo{std::move(name), std::move(health)};
}

// A client whose listing answers `names`, every model not downloaded.
TranscriptionClient listing(std::vector<std::string> names, std::string recommended = "small") {
    // Downloading and deleting are left unset here. A test that reaches them assigns its own
    // operation to the returned client before passing it on.
    TranscriptionClient client;
    client.getRecommendedModels = [recommended] {
        return WhisperModelSupport{recommended, {}, {}};
    };
    client.getAvailableModels = [names] { return names; };
    client.validateModelHealth = [](const std::string&) {
        return ModelHealthStatus::notDownloaded();
    };
    return client;
}

// With nothing delivered, the list is the four built-in names plus catalogue rows that have a
// repository and are not yet listed. Parakeet v3 has one but is already built in, so Breeze-ASR-25
// is the one row added; "small" and "large-v3*" have no repository and stay out.
TEST_F(ModelDownloadTest, EmptyListGetsTheBuiltInNamesAndTheRowsWithARepository) {
    auto store = makeStore(TranscriptionClient{});
    // The "small" sent as the client's recommendation does not end up in recommendedModel; the
    // language decides that value.
    store->send(Feature::ModelsLoaded{"small", {}}, [&](State& state) {
        state.availableModels = {model(qwen), model(qwenLite), model(v2), model(v3),
                                 model("Breeze-ASR-25")};
        state.recommendedModel = v3;  // German system, no output language
        state.curatedModels = CuratedCatalog::loadCuratedModels();
    });
    // First run: nothing on disk yet, so the choice follows the language.
    EXPECT_EQ(settings().selectedModel, v3);
    // Progress is 1.0 although the model is not ready, so progress by itself does not tell whether
    // a model can be used.
    EXPECT_EQ(bootstrap(), (ModelBootstrapState{false, 1.0, std::nullopt, v3, "Parakeet v3"}));
}

// A delivered built-in name is not moved to the front: v3 stays second among the delivered
// entries, and just qwen, qwenLite and v2 are put before them. Five entries go in and four come
// out, because the second "small" is dropped.
TEST_F(ModelDownloadTest, DeliveredNamesKeepTheirPlaceAndLendTheirHealthToTheCatalogue) {
    changeSettings([](DictovaSettings& s) {
        s.hasCompletedModelBootstrap = true;
        s.selectedModel = "large-v3*";
    });
    auto store = makeStore(TranscriptionClient{});
    const std::vector<ModelInfo> delivered = {
        model("large-v3-turbo", ModelHealthStatus::downloaded()),
        model(v3, ModelHealthStatus::incomplete({"encoder.gguf"})),
        model("large-v3", ModelHealthStatus::downloaded()),
        model("small"),
        model("small"),  // a repeated name keeps its first entry
    };
    store->send(Feature::ModelsLoaded{"small", delivered}, [&](State& state) {
        state.availableModels = {model(qwen),  model(qwenLite),       model(v2),
                                 delivered[0], delivered[1],          delivered[2],
                                 delivered[3], model("Breeze-ASR-25")};
        state.recommendedModel = v3;
        state.curatedModels = CuratedCatalog::loadCuratedModels();
        // Indexes follow the fixture catalogue: 0 is Parakeet v3, 1 is "small", 2 is Breeze and 3
        // is the "large-v3*" pattern. Row 1 needs no edit, since "small" was delivered as not
        // downloaded, which is what a freshly loaded row already says.
        state.curatedModels[0].healthStatus = ModelHealthStatus::incomplete({"encoder.gguf"});
        // The pattern row takes the first matching delivered entry.
        state.curatedModels[3].healthStatus = ModelHealthStatus::downloaded();
    });
    // The selected pattern resolves among the delivered names, preferring one without "turbo".
    EXPECT_EQ(settings().selectedModel, "large-v3");
    // No row is named "large-v3" exactly; the display name comes from the pattern row "large-v3*",
    // which matches it.
    EXPECT_EQ(bootstrap(),
              (ModelBootstrapState{true, 1.0, std::nullopt, "large-v3", "Whisper Large v3"}));
}

TEST_F(ModelDownloadTest, FirstRunFollowsTheOutputLanguageUntilAModelIsOnDisk) {
    // The fixture sets a German system locale, which alone would lead to v3. The output language
    // takes precedence, so "ja" leads to qwenLite.
    changeSettings([](DictovaSettings& s) { s.outputLanguage = "ja"; });
    auto store = makeStore(TranscriptionClient{});
    store->send(Feature::ModelsLoaded{"small", {}}, [&](State& state) {
        state.availableModels = {model(qwen), model(qwenLite), model(v2), model(v3),
                                 model("Breeze-ASR-25")};
        state.recommendedModel = qwenLite;
        state.curatedModels = CuratedCatalog::loadCuratedModels();
    });
    EXPECT_EQ(settings().selectedModel, qwenLite);

    // Once a listed model is downloaded the choice stays where the user put it.
    store->send(Feature::SelectModel{"small"});
    // The bootstrap flag was not set by this test, so it is the downloaded "small" that keeps the
    // choice from going back to qwenLite.
    store->send(Feature::ModelsLoaded{"small", {model("small", ModelHealthStatus::downloaded())}},
                [&](State& state) {
                    // The closure starts from the state after the previous action, so just the
                    // differences are written. recommendedModel is still qwenLite and needs no
                    // line.
                    state.availableModels = {model(qwen),
                                             model(qwenLite),
                                             model(v2),
                                             model(v3),
                                             model("small", ModelHealthStatus::downloaded()),
                                             model("Breeze-ASR-25")};
                    state.curatedModels[1].healthStatus = ModelHealthStatus::downloaded();
                });
    EXPECT_EQ(settings().selectedModel, "small");
    EXPECT_TRUE(bootstrap().isModelReady);
}

// The selection lives in the shared settings and not in the store's state, so the sends in the
// loop carry no closure and the results are read from settings() and bootstrap().
TEST_F(ModelDownloadTest, SelectingResolvesPatternsAndTakesTheRowsRepository) {
    changeSettings([](DictovaSettings& s) { s.hasCompletedModelBootstrap = true; });
    auto store = makeStore(TranscriptionClient{});
    store->send(Feature::ModelsLoaded{"", {model("large-v3"), model("large-v3-turbo")}},
                [&](State& state) {
                    state.availableModels = {model(qwen),
                                             model(qwenLite),
                                             model(v2),
                                             model(v3),
                                             model("large-v3"),
                                             model("large-v3-turbo"),
                                             model("Breeze-ASR-25")};
                    state.recommendedModel = v3;
                    state.curatedModels = CuratedCatalog::loadCuratedModels();
                });
    struct Case {
        const char* sent;
        const char* stored;
        std::optional<std::string> repo;
    };
    // The cases cover an unknown name, stored as sent; a pattern with two matches, where
    // "large-v3" wins over "large-v3-turbo"; a pattern without a match, stored with its star; and
    // two rows whose repository is stored with the name. "large-v3*" yields no repository because
    // its row has none.
    const Case cases[] = {
        {"not-listed", "not-listed", std::nullopt},
        {"large-v3*", "large-v3", std::nullopt},
        {"medium*", "medium*", std::nullopt},
        {"Breeze-ASR-25", "Breeze-ASR-25", "owner/breeze"},
        {"parakeet-tdt-0.6b-v3-coreml", "parakeet-tdt-0.6b-v3-coreml", "owner/parakeet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        store->send(Feature::SelectModel{c.sent});
        EXPECT_EQ(settings().selectedModel, c.stored);
        EXPECT_EQ(settings().selectedModelRepo, c.repo);
        EXPECT_EQ(bootstrap().modelIdentifier, c.stored);
    }
}

TEST_F(ModelDownloadTest, FetchDeliversHealthInTheOrderTheChecksFinish) {
    // The checks of "c", "a", "b" finish in that order: each waits until the thread of the one
    // before it has ended, which it does only after that check's result was recorded.
    auto aMayFinish = std::make_shared<std::latch>(1);
    // The latches are shared because the client is copied and the callbacks run while a thread is
    // ending. Each lambda holds its own reference, so a latch outlives its last user.
    auto bMayFinish = std::make_shared<std::latch>(1);
    TranscriptionClient client = listing({"a", "b", "c"});
    // This works only if the checks run at the same time on separate threads. Run one after
    // another in listing order, "a" would wait for a "c" that had not started.
    client.validateModelHealth = [aMayFinish, bMayFinish](const std::string& name) {
        if (name == "a") {
            aMayFinish->wait();
            atThreadEnd([bMayFinish] { bMayFinish->count_down(); });
            return ModelHealthStatus::downloaded();
        }
        if (name == "b") {
            bMayFinish->wait();
            return ModelHealthStatus::failed("broken");
        }
        // "c" waits for nothing and so starts the chain. Counting down here directly, rather than
        // at thread end, would let "a" overtake it between the return and the recording of the
        // result.
        atThreadEnd([aMayFinish] { aMayFinish->count_down(); });
        return ModelHealthStatus::incomplete({"model.bin"});
    };
    auto store = makeStore(client);
    store->send(Feature::FetchModels{});
    // The client listed a, b, c, yet the payload must read c, a, b. The built-in names still go in
    // front and Breeze-ASR-25 at the end.
    store->receive(Feature::ModelsLoaded{"small",
                                         {model("c", ModelHealthStatus::incomplete({"model.bin"})),
                                          model("a", ModelHealthStatus::downloaded()),
                                          model("b", ModelHealthStatus::failed("broken"))}},
                   [&](State& state) {
                       state.availableModels = {
                           model(qwen),
                           model(qwenLite),
                           model(v2),
                           model(v3),
                           model("c", ModelHealthStatus::incomplete({"model.bin"})),
                           model("a", ModelHealthStatus::downloaded()),
                           model("b", ModelHealthStatus::failed("broken")),
                           model("Breeze-ASR-25")};
                       state.recommendedModel = v3;
                       state.curatedModels = CuratedCatalog::loadCuratedModels();
                   });
}

TEST_F(ModelDownloadTest, FailedRecommendationSkipsTheListing) {
    TranscriptionClient client;
    // The return type is spelled out because a body that just throws would be deduced as void and
    // not fit the operation.
    client.getRecommendedModels = []() -> WhisperModelSupport {
        throw std::runtime_error("no hub");
    };
    // getAvailableModels stays unimplemented: calling it would fail the test.
    auto store = makeStore(client);
    changeSettings([](DictovaSettings& s) { s.hasCompletedModelBootstrap = true; });
    store->send(Feature::FetchModels{});
    // A failed recommendation still ends in ModelsLoaded, so the user gets the built-in names and
    // the catalogue instead of an empty list. The action is matched by type, without comparing its
    // payload.
    store->receive<Feature::ModelsLoaded>([&](State& state) {
        state.availableModels = {model(qwen), model(qwenLite), model(v2), model(v3),
                                 model("Breeze-ASR-25")};
        state.recommendedModel = v3;
        state.curatedModels = CuratedCatalog::loadCuratedModels();
    });
}

// The full sequence is start, progress, completion, reload. The completion clears the three
// download fields, and the reload that follows brings in the new health.
TEST_F(ModelDownloadTest, SuccessfulDownloadMakesTheModelReadyAndReloads) {
    changeSettings([](DictovaSettings& s) { s.selectedModel = "small"; });
    TranscriptionClient client = listing({"small"});
    client.downloadModel = [this](const std::string& name, const ProgressCallback& progress,
                                  std::stop_token) {
        calls.add("download " + name);
        // The fraction is completed over total, so 40 of 100 arrives as 0.4.
        progress(Progress{100, 40});
        progress(Progress{100, 60});  // within the interval of the one before: dropped
        // This report follows as closely as the dropped one, yet it must arrive as 1.0: the end of
        // a download is not held back by the interval.
        progress(Progress{100, 100});
    };
    // Replaces the answer from listing(), under which the reload would still find "small" missing.
    // It has to be assigned before makeStore takes its copy.
    client.validateModelHealth = [](const std::string&) { return ModelHealthStatus::downloaded(); };
    auto store = makeStore(client);
    store->send(Feature::DownloadSelectedModel{}, [](State& state) {
        state.isDownloading = true;
        state.downloadingModelName = "small";
        // The store's identifier generator counts up from zero, so the first download of a new
        // store has number 0.
        state.activeDownloadID = uuidNumber(0);
    });
    store->receive(Feature::DownloadProgress{0.4},
                   [](State& state) { state.downloadProgress = 0.4; });
    store->receive(Feature::DownloadProgress{1.0},
                   [](State& state) { state.downloadProgress = 1.0; });
    store->receive(Feature::DownloadCompleted{Outcome<std::string>::success("small")},
                   [](State& state) {
                       state.isDownloading = false;
                       state.downloadingModelName.reset();
                       state.activeDownloadID.reset();
                   });
    store->receive(Feature::FetchModels{});
    store->receive<Feature::ModelsLoaded>([&](State& state) {
        state.availableModels = {model(qwen),
                                 model(qwenLite),
                                 model(v2),
                                 model(v3),
                                 model("small", ModelHealthStatus::downloaded()),
                                 model("Breeze-ASR-25")};
        state.recommendedModel = v3;
        state.curatedModels = CuratedCatalog::loadCuratedModels();
        state.curatedModels[1].healthStatus = ModelHealthStatus::downloaded();
    });
    EXPECT_TRUE(settings().hasCompletedModelBootstrap);
    EXPECT_EQ(bootstrap(),
              (ModelBootstrapState{true, 1.0, std::nullopt, "small", "Whisper Small"}));
    EXPECT_EQ(calls.all(), std::vector<std::string>{"download small"});
}

TEST_F(ModelDownloadTest, FailedDownloadShowsTheMappedMessageInTheInterfaceLanguage) {
    struct Case {
        const char* name;
        InterfaceTexts texts;
        std::string message;
    };
    const std::vector<Case> cases{
        {"English", InterfaceTexts::english(),
         "No internet connection. Check your network and try again."},
        {"German",
         {[](std::string_view english) {
             // Translates this one sentence and passes other texts through, so the German case
             // succeeds only when the feature looks up the mapped English sentence.
             return english == "No internet connection. Check your network and try again."
                        ? std::string("Keine Internetverbindung.")
                        : std::string(english);
         }},
         "Keine Internetverbindung."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // makeStore hands these texts to the store as a dependency, so they must be in place
        // before it is called. Both cases share one fixture, which is why the settings are written
        // again in each round.
        interfaceTexts = c.texts;
        changeSettings([](DictovaSettings& s) {
            s.selectedModel = "small";
            s.hasCompletedModelBootstrap = true;
        });
        TranscriptionClient client = listing({});
        client.downloadModel = [](const std::string&, const ProgressCallback&, std::stop_token) {
            throw URLError(URLError::notConnectedToInternet, "offline");
        };
        auto store = makeStore(client);
        store->send(Feature::DownloadSelectedModel{}, [](State& state) {
            state.isDownloading = true;
            state.downloadingModelName = "small";
            state.activeDownloadID = uuidNumber(0);
        });
        const std::string message = c.message;
        store->receive<Feature::DownloadCompleted>([&](State& state) {
            state.isDownloading = false;
            state.downloadingModelName.reset();
            state.activeDownloadID.reset();
            state.downloadError = message;
            // The name is kept apart from downloadingModelName, which is cleared at the same
            // moment, so the state still tells which model the message belongs to.
            state.failedModelName = "small";
        });
        store->receive(Feature::FetchModels{});
        store->receive<Feature::ModelsLoaded>([&](State& state) {
            state.availableModels = {model(qwen), model(qwenLite), model(v2), model(v3),
                                     model("Breeze-ASR-25")};
            state.recommendedModel = v3;
            state.curatedModels = CuratedCatalog::loadCuratedModels();
        });
        // The reload's sync finds the model still missing and keeps the message.
        EXPECT_EQ(bootstrap(),
                  (ModelBootstrapState{false, 0.0, message, "small", "Whisper Small"}));
    }
}

// A download that runs until it is cancelled, then takes a moment before it returns.
TranscriptionClient downloadUntilCancelled(CallLog& calls) {
    TranscriptionClient client = listing({});
    // The log is captured by reference and belongs to the fixture, so it outlives the store and
    // the download thread that writes to it.
    client.downloadModel = [&calls](const std::string& name, const ProgressCallback&,
                                    std::stop_token stop) {
        calls.add("download " + name);
        waitUntilCancelled(stop);
        // The pause makes a wrong order visible: a clean-up that did not wait for the download
        // would log its deletion before "download returned".
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        calls.add("download returned");
        // A cancelled download ends by throwing like a failed one. The tests expect no
        // DownloadCompleted from it, so this error must not reach the user as a failure.
        throw URLError(URLError::cancelled, "cancelled");
    };
    client.deleteModel = [&calls](const std::string& name) {
        calls.add("delete " + name);
        throw std::runtime_error("nothing to delete");  // ignored by the clean-up
    };
    return client;
}

TEST_F(ModelDownloadTest, CancelledDownloadCleansUpAfterItReturned) {
    changeSettings([](DictovaSettings& s) {
        s.selectedModel = "small";
        s.hasCompletedModelBootstrap = true;
    });
    auto store = makeStore(downloadUntilCancelled(calls));
    store->send(Feature::DownloadSelectedModel{}, [](State& state) {
        state.isDownloading = true;
        state.downloadingModelName = "small";
        state.activeDownloadID = uuidNumber(0);
    });
    // While it runs, a second download and a deletion are refused.
    store->send(Feature::DownloadSelectedModel{});
    // Changing the selection is allowed during a download. It makes the selected model, "base",
    // differ from the downloading one, "small", so the log can show which of them the clean-up
    // deletes.
    store->send(Feature::SelectModel{"base"});
    store->send(Feature::DeleteSelectedModel{});
    store->send(Feature::CancelDownload{}, [](State& state) {
        state.isDownloading = false;
        state.downloadingModelName.reset();
        state.activeDownloadID.reset();
    });
    // The shared value already changes while the cancel action is handled, before the download has
    // returned. "base" has no catalogue row, so its display name is formed from the identifier as
    // "Base".
    EXPECT_EQ(bootstrap(), (ModelBootstrapState{false, 0.0, "Download cancelled", "base", "Base"}));
    store->receive(Feature::FetchModels{});
    store->receive<Feature::ModelsLoaded>([&](State& state) {
        state.availableModels = {model(qwen), model(qwenLite), model(v2), model(v3),
                                 model("Breeze-ASR-25")};
        state.recommendedModel = v3;
        state.curatedModels = CuratedCatalog::loadCuratedModels();
    });
    // The partial model of the cancelled download goes, not the newly selected one, and only
    // once the download has let go of its files. No completion arrived.
    EXPECT_EQ(calls.all(),
              (std::vector<std::string>{"download small", "download returned", "delete small"}));
}

// Changing the selection in the middle of a first-run download would leave the user with a model
// other than the one being fetched. The new choice is therefore put off until a reload finds no
// download running.
TEST_F(ModelDownloadTest, FirstRunChoiceWaitsWhileADownloadRuns) {
    changeSettings([](DictovaSettings& s) {
        s.selectedModel = "small";
        s.outputLanguage = "ja";
    });
    auto store = makeStore(downloadUntilCancelled(calls));
    store->send(Feature::DownloadSelectedModel{}, [](State& state) {
        state.isDownloading = true;
        state.downloadingModelName = "small";
        state.activeDownloadID = uuidNumber(0);
    });
    // The recommendation in the state moves to qwenLite at once; just the stored selection is held
    // back.
    store->send(Feature::ModelsLoaded{"", {}}, [&](State& state) {
        state.availableModels = {model(qwen), model(qwenLite), model(v2), model(v3),
                                 model("Breeze-ASR-25")};
        state.recommendedModel = qwenLite;
        state.curatedModels = CuratedCatalog::loadCuratedModels();
    });
    EXPECT_EQ(settings().selectedModel, "small");
    store->send(Feature::CancelDownload{}, [](State& state) {
        state.isDownloading = false;
        state.downloadingModelName.reset();
        state.activeDownloadID.reset();
    });
    store->receive(Feature::FetchModels{});
    // The second load brings the same lists and the same recommendation, so no state change is
    // expected. The effect shows in the settings, where "small" gives way to qwenLite.
    store->receive<Feature::ModelsLoaded>();
    EXPECT_EQ(settings().selectedModel, qwenLite);
}

TEST_F(ModelDownloadTest, ProgressMovesTheBootstrapOnlyForTheSelectedModel) {
    changeSettings([](DictovaSettings& s) { s.selectedModel = "base"; });
    // Starting from a state that already has a download under way lets the test send progress by
    // hand, with no client work behind it.
    State initial;
    initial.isDownloading = true;
    initial.downloadingModelName = "small";
    initial.activeDownloadID = uuidNumber(7);
    auto store = makeStore(TranscriptionClient{}, initial);
    const auto before = bootstrap();
    // The feature's own progress moves to 0.5, but the shared bootstrap describes the selected
    // "base" and must not show the advance of "small".
    store->send(Feature::DownloadProgress{0.5}, [](State& state) { state.downloadProgress = 0.5; });
    EXPECT_EQ(bootstrap(), before);

    changeSettings([](DictovaSettings& s) { s.selectedModel = "small"; });
    store->send(Feature::DownloadProgress{0.75},
                [](State& state) { state.downloadProgress = 0.75; });
    // 0.75 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(bootstrap().progress, 0.75);
}

// With an empty selection and no running download, the three actions must change nothing and start
// no work. The client has no operations set, and no action is expected back.
TEST_F(ModelDownloadTest, NothingToCancelOrDownload) {
    changeSettings([](DictovaSettings& s) { s.selectedModel = ""; });
    auto store = makeStore(TranscriptionClient{});
    const auto before = bootstrap();
    store->send(Feature::CancelDownload{});
    store->send(Feature::DownloadSelectedModel{});
    store->send(Feature::DeleteSelectedModel{});
    EXPECT_EQ(bootstrap(), before);
    store->send(Feature::ToggleModelDisplay{}, [](State& state) { state.showAllModels = true; });
    store->send(Feature::ToggleModelDisplay{}, [](State& state) { state.showAllModels = false; });
    // The last toggle left the value at false, so setting it to true through the binding is a real
    // change and not a repeat.
    store->send(Feature::Binding::set("showAllModels", &State::showAllModels, true),
                [](State& state) { state.showAllModels = true; });
}

TEST_F(ModelDownloadTest, DeletionReloadsOrReportsItsFailure) {
    changeSettings([](DictovaSettings& s) {
        s.selectedModel = "small";
        // Marks the first run as over. Otherwise the reload after the deletion, finding nothing on
        // disk, would switch the selection to v3, and the second deletion would no longer name
        // "small".
        s.hasCompletedModelBootstrap = true;
    });
    // The client's lambda refers to this variable, so flipping it later changes what the store's
    // copy does. It is declared before the store and therefore outlives it.
    bool fail = false;
    TranscriptionClient client = listing({});
    // The reload answers once the storage figures are in, so the two arrive in a known order.
    auto reloadMayAnswer = std::make_shared<std::latch>(1);
    client.getRecommendedModels = [reloadMayAnswer] {
        IdleWait idle;
        reloadMayAnswer->wait();
        return WhisperModelSupport{"small", {}, {}};
    };
    client.deleteModel = [&](const std::string& name) {
        calls.add("delete " + name);
        if (fail) {
            throw std::system_error(EACCES, std::generic_category(), "Permission denied");
        }
    };
    auto store = makeStore(client);
    store->send(Feature::DeleteSelectedModel{});
    EXPECT_FALSE(bootstrap().isModelReady);
    store->receive(Feature::FetchModels{});
    store->receive(Feature::RefreshStorageInfo{});
    // The free space depends on the machine, so the expected value is taken from the store itself;
    // the check further down just asks that it is above zero.
    store->receive<Feature::StorageInfoLoaded>(
        [&](State& state) { state.diskAvailableBytes = store->state().diskAvailableBytes; });
    // A latch stays open once it has reached zero, so the second reload below passes without
    // waiting.
    reloadMayAnswer->count_down();
    store->receive<Feature::ModelsLoaded>([&](State& state) {
        state.availableModels = {model(qwen), model(qwenLite), model(v2), model(v3),
                                 model("Breeze-ASR-25")};
        state.recommendedModel = v3;
        state.curatedModels = CuratedCatalog::loadCuratedModels();
    });
    EXPECT_GT(store->state().diskAvailableBytes, 0u);

    fail = true;
    store->send(Feature::DeleteSelectedModel{});
    // A failed deletion is reported through the same action as a finished download, but it sets
    // just downloadError and leaves failedModelName alone. The expected text is built from an
    // equal exception because the system's wording can vary.
    store->receive<Feature::DownloadCompleted>([&](State& state) {
        state.downloadError =
            std::system_error(EACCES, std::generic_category(), "Permission denied").what();
    });
    store->receive(Feature::FetchModels{});
    // The reload after a failure changes nothing in the state, so the error message stays visible.
    // Unlike the successful deletion, this path sends no RefreshStorageInfo.
    store->receive<Feature::ModelsLoaded>();
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"delete small", "delete small"}));
}

TEST_F(ModelDownloadTest, OpeningTheLocationCreatesAndShowsTheModelsFolder) {
    struct Case {
        const char* selected;
        std::filesystem::path folder;
    };
    // The folder follows the kind of model selected: a Parakeet name leads to the shared GGML
    // folder under the data home, a Whisper name to the app's own folder. An empty selection falls
    // back to the app's folder.
    const Case cases[] = {
        {"parakeet-tdt-0.6b-v3-coreml", home.dataHome() / "GGML" / "Models"},
        {"openai_whisper-small", home.appFolder() / "models"},
        {"", home.appFolder() / "models"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        changeSettings([&](DictovaSettings& s) { s.selectedModel = c.selected; });
        auto store = makeStore(TranscriptionClient{});
        store->send(Feature::OpenModelLocation{});
        store->finish();
        // The fixture's showFolder just logs the path, so the directory checked next can only have
        // been created by the feature. All paths lie in the test's temporary home.
        EXPECT_TRUE(calls.contains("show " + c.folder.string()));
        EXPECT_TRUE(std::filesystem::is_directory(c.folder));
    }
}

}  // namespace
}  // namespace dictova::testing
