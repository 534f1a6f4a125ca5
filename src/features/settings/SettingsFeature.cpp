/*
 * Reduces the settings screen's actions. A binding is applied to the state first, then both child
 * reducers and this feature's own cases get the same action, and their effects are merged. Keyring
 * calls, downloads and device queries run in effects, which report back by sending another action.
 * Choices that last go into the shared settings under their lock, because effects and other
 * holders use the same values. The start-up loops and the model download carry a CancelID, so
 * leaving the screen or cancelling the download can stop them.
 */
#include "features/settings/SettingsFeature.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <system_error>

#include "arch/Overloaded.h"
#include "arch/Scope.h"
#include "clients/app_events/AppEventsClient.h"
#include "clients/application_state/ApplicationStateClient.h"
#include "clients/file_manager/FileManagerClient.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"
#include "clients/keychain/KeychainClient.h"
#include "clients/keychain/StoredApiKey.h"
#include "clients/login_item/LoginItemClient.h"
#include "clients/permission/PermissionClient.h"
#include "clients/recording/RecordingClient.h"
#include "core/catalog/AIProvider.h"
#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "core/catalog/CloudTranscriptionVendor.h"
#include "core/files/AppFiles.h"
#include "core/files/Resources.h"
#include "core/json/Json.h"
#include "core/log/DictovaLog.h"
#include "core/records/DownloadErrorMessage.h"
#include "features/history/HistoryFeature.h"
#include "features/settings/ApiKeyMask.h"
#include "features/settings/LocalLLMCatalog.h"
#include "features/settings/LocalLLMDownload.h"
#include "features/settings/model_download/ModelFilesQueue.h"

namespace dictova {

std::ostream& operator<<(std::ostream& out, const SettingsFeature::KeyEvent& action) {
    return out << "keyEvent(" << hotKeyDisplayString(action.event.key, action.event.modifiers)
               << ")";
}

namespace {

using Feature = SettingsFeature;
using State = Feature::State;
using Action = Feature::Action;
using FX = Effect<Action>;

const Logger& settingsLogger() {
    return DictovaLog::settings();
}

FX send(Action action) {
    return FX::send(std::move(action));
}

// Sent as this feature's own wrapped action, so it passes through reduce and reaches the child on
// the same path as an action from the screen.
FX fetchModels() {
    return send(Feature::ModelDownload{ModelDownloadFeature::FetchModels{}});
}

FX refreshStorageInfo() {
    return send(Feature::ModelDownload{ModelDownloadFeature::RefreshStorageInfo{}});
}

// The pointer leads into state.localLLMModels and holds only until that list is replaced, as
// LocalLLMModelsLoaded does. Look the model up again for each action and do not carry the pointer
// into an effect. Null for an id that is not in the list, which includes the time before the
// catalogue has loaded.
LocalLLMModelInfo* findModel(State& state, const std::string& id) {
    auto found = std::find_if(state.localLLMModels.begin(), state.localLLMModels.end(),
                              [&](const LocalLLMModelInfo& model) { return model.modelId == id; });
    return found == state.localLLMModels.end() ? nullptr : &*found;
}

// ---- languages ----------------------------------------------------------------------------

// The output languages in file order, one row per identity (the first wins); none when the
// resource is missing or unreadable.
std::optional<std::vector<Language>> loadLanguages() {
    const auto text = Resources::readResource("languages", "json");
    if (!text) {
        return std::nullopt;
    }
    // A failure anywhere in parsing or reading gives up the whole list, not just one row.
    try {
        const auto rows = json::read<std::vector<Language>>(json::parse(*text));
        std::vector<Language> unique;
        std::set<std::string> seen;
        for (const auto& row : rows) {
            // insert tells whether the id was new: rows with the ids a, b, a leave the first a and
            // b, in that order.
            if (seen.insert(row.id()).second) {
                unique.push_back(row);
            }
        }
        return unique;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- API keys -----------------------------------------------------------------------------

// The keyring account of the chosen AI-enhance provider; none for an unknown provider text and
// for the providers that need no key (a stored key under an empty account would be shared by
// both of them).
std::optional<std::string> aiEnhanceAccount(const State& state) {
    const auto provider = AIProviders::fromRawValue(state.dictovaSettings.get().aiEnhanceProvider);
    if (!provider) {
        return std::nullopt;
    }
    return AIProviders::keychainAccount(*provider);
}

// The keyring account of the chosen cloud vendor; none when the stored vendor text is unknown.
// Saving, loading and deleting the cloud key all do nothing in that case.
std::optional<std::string> cloudAccount(const State& state) {
    const auto vendor = CloudTranscriptionVendors::fromRawValue(
        state.dictovaSettings.get().cloudTranscriptionVendor);
    if (!vendor) {
        return std::nullopt;
    }
    return CloudTranscriptionVendors::keychainAccount(*vendor);
}

// The stored key for the settings screen's mask; a keyring that cannot be asked shows no mask,
// as a missing key does (the client has logged why).
std::optional<std::string> storedKey(const KeychainClient& keychain, const std::string& account) {
    try {
        return storedApiKey(keychain, account);
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

// Stores the key and answers with its mask. MaskLoaded is the action to answer with, and so
// decides whether the AI-enhance or the cloud part of the state is updated. An answer goes out
// after a failed write too, and its handler clears the input field either way.
template <class MaskLoaded>
FX saveKey(const KeychainClient& keychain, std::string account, std::string key) {
    return FX::run([keychain, account = std::move(account), key = std::move(key)](
                       Send<Action> send, std::stop_token stop) {
        std::optional<std::string> shown = key;
        if (!keychain.set(account, key)) {
            // Show what the keyring really holds, not the key that failed to go in.
            shown = storedKey(keychain, account);
        }
        // A stop request holds back only the answer; the write to the keyring has been tried by
        // then.
        if (!stop.stop_requested()) {
            send(MaskLoaded{shown ? apiKeyMask(*shown) : std::nullopt});
        }
    });
}

// Answers for a missing key as well, with an empty mask. Without that answer the mask of a key
// shown earlier would stay on the screen.
template <class MaskLoaded>
FX loadKeyMask(const KeychainClient& keychain, std::string account) {
    return FX::run(
        [keychain, account = std::move(account)](Send<Action> send, std::stop_token stop) {
            const auto stored = storedKey(keychain, account);
            if (!stop.stop_requested()) {
                send(MaskLoaded{stored ? apiKeyMask(*stored) : std::nullopt});
            }
        });
}

template <class MaskLoaded>
FX deleteKey(const KeychainClient& keychain, std::string account) {
    return FX::run(
        [keychain, account = std::move(account)](Send<Action> send, std::stop_token stop) {
            // Stays empty when the deletion worked, which clears the mask. When it failed the key
            // is read again, so a key that is still stored keeps its mask.
            std::optional<std::string> left;
            if (!keychain.delete_(account)) {
                left = storedKey(keychain, account);
            }
            if (!stop.stop_requested()) {
                send(MaskLoaded{left ? apiKeyMask(*left) : std::nullopt});
            }
        });
}

// ---- files --------------------------------------------------------------------------------

// Removes the recordings of history rows that are gone, the way the History tab's "Delete
// All" does: only files inside the Recordings folder, whatever a hand-edited row names.
void deleteRecordings(const std::vector<Transcript>& rows) {
    HistoryFeature::confirmDeleteAllEffect(rows);
}

// Removes the folder with everything in it. Errors are not reported, and a folder that does not
// exist is not an error.
void removeModelFolder(const LocalLLMModelInfo& model) {
    std::error_code ignored;
    std::filesystem::remove_all(model.modelDirectory(), ignored);
}

// ---- hotkey capture ---------------------------------------------------------------------------

FX onKeyEvent(State& state, const dictova::KeyEvent& event) {
    const bool isEscape = event.key && *event.key == Key::escape;
    if (state.isSettingPasteLastTranscriptHotkey.get()) {
        if (isEscape) {
            state.isSettingPasteLastTranscriptHotkey.set(false);
            state.currentPasteLastModifiers = {};
            return {};
        }
        // Modifiers are only added during a capture. Letting one go before the final key does not
        // take it out of the chord.
        state.currentPasteLastModifiers = state.currentPasteLastModifiers.union_(event.modifiers);
        // This hotkey needs a key and at least one modifier. Ctrl alone waits for more, and V
        // alone is passed over with the capture still open.
        if (!event.key || state.currentPasteLastModifiers.isEmpty()) {
            return {};
        }
        const HotKey hotkey{event.key, state.currentPasteLastModifiers.erasingSides()};
        state.dictovaSettings.withLock(
            [&](DictovaSettings& settings) { settings.pasteLastTranscriptHotkey = hotkey; });
        state.isSettingPasteLastTranscriptHotkey.set(false);
        state.currentPasteLastModifiers = {};
        return {};
    }
    if (state.isSettingHotKey.get()) {
        if (isEscape) {
            state.isSettingHotKey.set(false);
            state.currentModifiers = {};
            return {};
        }
        if (!event.key && event.modifiers.isEmpty() && state.currentModifiers.isEmpty()) {
            // The release of something held before the capture began: storing it would give
            // a hotkey that can never be pressed.
            return {};
        }
        state.currentModifiers = state.currentModifiers.union_(event.modifiers);
        // A modifier held without a key is not yet the answer, as more may follow. The capture
        // ends with a key, or with the event that reports no modifier held any more. Ctrl down,
        // Alt down, then both released therefore stores Ctrl+Alt without a key.
        if (!event.key && !event.modifiers.isEmpty()) {
            return {};
        }
        // The sides are erased, so a chord made with right-hand modifiers is stored without them.
        // For a hotkey of modifiers alone, SetModifierSide can set a side afterwards.
        const HotKey hotkey{event.key, state.currentModifiers.erasingSides()};
        state.dictovaSettings.withLock(
            [&](DictovaSettings& settings) { settings.hotkey = hotkey; });
        state.isSettingHotKey.set(false);
        state.currentModifiers = {};
    }
    return {};
}

// ---- the start-up task ------------------------------------------------------------------------

FX startupTask(const Dependencies& dependencies) {
    // The clients are fetched here and copied into the effects. An effect can run after this call
    // has returned, so it must not hold on to the reference to the dependencies.
    const auto monitor = dependencies.get<KeyEventMonitorClient>();
    const auto recording = dependencies.get<RecordingClient>();
    const auto application = dependencies.get<ApplicationStateClient>();
    const auto clock = dependencies.clock();

    // Listens for as long as the screen is open, not just during a capture; onKeyEvent drops what
    // no capture is waiting for.
    auto keyEvents = FX::run([monitor](Send<Action> send, std::stop_token stop) {
        // The key handler behind the stream never swallows; dropping the stream removes it.
        auto keys = monitor.listenForKeyPress();
        while (auto event = keys->next(stop)) {
            send(Feature::KeyEvent{*event});
        }
    });
    auto periodicRefresh = FX::run([application, clock](Send<Action> send, std::stop_token stop) {
        // A sleep that answers false ends the loop, which is how a stop gets through between two
        // refreshes.
        while (clock->sleep(Feature::inputDeviceRefreshInterval, stop)) {
            // While the application is not active the timer goes on, but the devices are not read.
            if (application.isActive()) {
                send(Feature::LoadAvailableInputDevices{});
            }
        }
    });
    auto deviceChanges = FX::run([recording](Send<Action> send, std::stop_token stop) {
        auto changes = recording.observeInputDeviceChanges();
        while (changes->next(stop)) {
            // Goes by way of InputDevicesChanged, which waits a moment before loading, and not
            // straight to the load.
            send(Feature::InputDevicesChanged{});
        }
    });
    // The three loads go first and in this order; then the loops run until the screen leaves.
    return FX::merge(send(Feature::ModelDownload{ModelDownloadFeature::FetchModels{}}),
                     send(Feature::LoadAvailableInputDevices{}),
                     send(Feature::LoadLocalLLMModels{}),
                     std::move(periodicRefresh).cancellable(Feature::CancelID::task, true),
                     std::move(deviceChanges).cancellable(Feature::CancelID::task),
                     std::move(keyEvents).cancellable(Feature::CancelID::task));
}

// ---- local language models ----------------------------------------------------------------

// The queue of a local model's folder: its downloads and the clean-ups after cancelling them.
std::shared_ptr<ModelFilesQueue::Place> joinFolderQueue(const std::string& modelId) {
    // The name is made from the model id, so the work on one model's folder waits in line while
    // another model's folder has a queue of its own.
    return ModelFilesQueue::join("llm/" + modelId);
}

// Leaves the queue when the work is over, whichever way it ends.
struct LeaveAtEnd {
    ModelFilesQueue::Place& place;
    ~LeaveAtEnd() { place.leave(); }
};

// The model and the address are copies. The catalogue may be loaded again while the transfer runs,
// and a reference into the state would not survive that.
FX downloadEffect(LocalLLMDownloadClient client, LocalLLMModelInfo model, std::string url,
                  std::shared_ptr<ModelFilesQueue::Place> place, InterfaceTexts texts) {
    return FX::run([client, model = std::move(model), url = std::move(url), place,
                    texts = std::move(texts)](Send<Action> send, std::stop_token stop) {
        // Set up before the wait, so the place is given up also when the wait is stopped or the
        // download throws. A place that stayed taken would hold up the work queued behind it.
        LeaveAtEnd leaveAtEnd{*place};
        // A cancelled download of this model may still be returning, its clean-up behind it.
        if (!place->waitForTurn(stop)) {
            return;
        }
        try {
            const bool completed = downloadLocalLLMModelFile(
                client, model, url,
                [&](double fraction) { send(Feature::LocalLLMDownloadProgress{fraction}); }, stop);
            // The download can return true although a stop came after its last check, so the token
            // is asked once more. By then the cancel action has reset the state, and a late
            // completion would mark a cancelled model as downloaded and might select it.
            if (completed && !stop.stop_requested()) {
                send(Feature::LocalLLMDownloadCompleted{model.modelId});
            }
        } catch (const std::exception& error) {
            if (stop.stop_requested()) {
                return;  // the clean-up of the cancellation is what failed us
            }
            // The same text goes to the log and, through the failed action, into the health status
            // of the model's row.
            const std::string message = downloadErrorMessage(error, texts.lookup);
            settingsLogger().error("Local LLM download failed: %s", message);
            send(Feature::LocalLLMDownloadFailed{model.modelId, message});
        }
    });
}

// Removes the folder of a cancelled first download once that download has returned (until
// then it may still write there), and before a download started again begins.
FX removeFolderAfterDownloadEffect(LocalLLMModelInfo model,
                                   std::shared_ptr<ModelFilesQueue::Place> place) {
    return FX::run([model = std::move(model), place](Send<Action>, std::stop_token stop) {
        LeaveAtEnd leaveAtEnd{*place};
        // When the wait is stopped before the turn comes, the folder is left alone, since the
        // download ahead may still be using it.
        if (place->waitForTurn(stop)) {
            removeModelFolder(model);
        }
    });
}

// ---- the cases ------------------------------------------------------------------------------

struct Reducer {
    // Both refer to the caller's objects and last for one std::visit, so an effect must capture
    // copies and not these. There has to be an overload for each alternative of Action: a new
    // action without one does not compile.
    State& state;
    const Dependencies& dependencies;

    // A copy that another holder can overtake right after it is read. It will do for an early
    // exit; a test that the write depends on is repeated inside changeSettings, as SetModifierSide
    // does.
    DictovaSettings settings() const { return state.dictovaSettings.get(); }
    template <class F>
    void changeSettings(F&& change) const {
        // The change runs while the shared settings are locked, so a test and the write that rests
        // on it belong in one call.
        state.dictovaSettings.withLock(std::forward<F>(change));
    }

    // reduce has already applied the binding to the state, so what remains is the announcement.
    // The event is posted for a binding to whichever field.
    FX operator()(const Feature::BindingAction&) const {
        const auto events = dependencies.get<AppEventsClient>();
        return FX::run(
            [events](Send<Action>, std::stop_token) { events.post(AppEvent::updateAppMode); });
    }

    FX operator()(const Feature::KeyEvent& action) const { return onKeyEvent(state, action.event); }

    FX operator()(const Feature::ToggleOpenOnLogin& action) const {
        changeSettings([&](DictovaSettings& s) { s.openOnLogin = action.value; });
        const auto loginItem = dependencies.get<LoginItemClient>();
        // A copy of the shared handle and not of the settings behind it. Through it the effect can
        // still correct the stored switch after the reducer has returned.
        auto settingsValue = state.dictovaSettings;
        return FX::run([loginItem, settingsValue, enable = action.value](Send<Action>,
                                                                         std::stop_token) {
            try {
                if (enable) {
                    loginItem.registerItem();
                } else {
                    loginItem.unregisterItem();
                }
            } catch (const std::exception& error) {
                if (enable) {
                    settingsLogger().error("Failed to register the login item: %s", error.what());
                } else {
                    settingsLogger().error("Failed to remove the login item: %s", error.what());
                }
                // The switch shows what will really happen at the next login.
                const bool registered = loginItem.isRegistered();
                // If registering throws and the item is not registered, a switch just turned on
                // goes back to off. If removing throws and the item is still there, it goes back
                // to on.
                settingsValue.withLock([&](DictovaSettings& s) { s.openOnLogin = registered; });
            }
        });
    }

    FX operator()(const Feature::TogglePreventSystemSleep& action) const {
        changeSettings([&](DictovaSettings& s) { s.preventSystemSleep = action.value; });
        return {};
    }

    FX operator()(const Feature::SetRecordingAudioBehavior& action) const {
        changeSettings([&](DictovaSettings& s) { s.recordingAudioBehavior = action.behavior; });
        return {};
    }

    FX operator()(const Feature::AvailableInputDevicesLoaded& action) const {
        state.availableInputDevices = action.devices;
        state.defaultInputDeviceName = action.defaultName;
        return {};
    }

    FX operator()(const Feature::ModelDownload& action) const {
        // Choosing a model is the one child action that matters here: its name is stored in the
        // settings. The others are left to the child reducer.
        if (const auto* select = std::get_if<ModelDownloadFeature::SelectModel>(&action.action)) {
            changeSettings([&](DictovaSettings& s) { s.selectedModel = select->name; });
        }
        return {};
    }

    FX operator()(const Feature::SystemASR& action) const {
        // DownloadLocale is not in this list: the models are fetched again when a language
        // download has completed, not when it begins.
        const bool reload =
            std::holds_alternative<SystemASRFeature::SelectLocale>(action.action) ||
            std::holds_alternative<SystemASRFeature::DownloadCompleted>(action.action) ||
            std::holds_alternative<SystemASRFeature::DeleteCompleted>(action.action);
        return reload ? fetchModels() : FX::none();
    }

    // Turning the history off also empties it: the rows are taken out at once and their recordings
    // are deleted in an effect. Turning it on stores the flag and does nothing more.
    FX operator()(const Feature::ToggleSaveTranscriptionHistory& action) const {
        changeSettings([&](DictovaSettings& s) { s.saveTranscriptionHistory = action.value; });
        if (action.value) {
            return {};
        }
        std::vector<Transcript> removed;
        state.transcriptionHistory.withLock([&](TranscriptionHistory& history) {
            // Taking the rows and emptying the list happen under one lock, so a row added by
            // another holder is either among those removed or added afterwards and kept. The clear
            // is there because a moved-from vector has no guaranteed content.
            removed = std::move(history.history);
            history.history.clear();
        });
        if (removed.empty()) {
            return {};
        }
        return FX::run([removed = std::move(removed)](Send<Action>, std::stop_token) {
            deleteRecordings(removed);
        });
    }

    FX operator()(const Feature::SetModifierSide& action) const {
        // A side applies to a hotkey made of modifiers alone; with a key in it the action does
        // nothing.
        if (settings().hotkey.key) {
            return {};
        }
        changeSettings([&](DictovaSettings& s) {
            // Asked again under the lock, because the hotkey may have gained a key since the copy
            // above was read.
            if (!s.hotkey.key) {
                s.hotkey.modifiers = s.hotkey.modifiers.settingSide(action.kind, action.side);
            }
        });
        return {};
    }

    FX operator()(const Feature::RemoveWordRemoval& action) const {
        changeSettings([&](DictovaSettings& s) {
            // Matched by id and not by position, so a list that has changed in the meantime cannot
            // lose the wrong rule. An unknown id removes nothing.
            std::erase_if(s.wordRemovals,
                          [&](const WordRemoval& rule) { return rule.id == action.id; });
        });
        return {};
    }

    FX operator()(const Feature::RemoveWordRemapping& action) const {
        changeSettings([&](DictovaSettings& s) {
            std::erase_if(s.wordRemappings,
                          [&](const WordRemapping& rule) { return rule.id == action.id; });
        });
        return {};
    }

    FX operator()(const Feature::SetRemappingScratchpadFocused& action) const {
        state.isRemappingScratchpadFocused.set(action.focused);
        return {};
    }

    FX operator()(const Feature::AIEnhanceApiKeyMaskLoaded& action) const {
        state.aiEnhanceApiKeyMask = action.mask;
        // What was typed is cleared with each mask that arrives, also after a plain load, so the
        // full key does not stay in the input field.
        state.aiEnhanceApiKeyInput.clear();
        return {};
    }

    FX operator()(const Feature::SaveAIEnhanceApiKey& action) const {
        const auto account = aiEnhanceAccount(state);
        if (!account || action.key.empty()) {
            return {};
        }
        // The first save waits until the explanation has been dismissed. The key is parked in
        // pendingKeychainAction, and DismissKeychainExplanation sets the flag and sends this
        // action again, which then gets past this test. The account is not parked with it but
        // worked out anew at that point. Another save before the dismissal takes the place of the
        // waiting one.
        if (!settings().hasSeenKeychainExplanation) {
            state.pendingKeychainAction = Feature::PendingKeychainAction::saveAIEnhance(action.key);
            state.showKeychainExplanation = true;
            return {};
        }
        return saveKey<Feature::AIEnhanceApiKeyMaskLoaded>(dependencies.get<KeychainClient>(),
                                                           *account, action.key);
    }

    FX operator()(const Feature::LocalLLMModelsLoaded& action) const {
        state.localLLMModels = action.models;
        return {};
    }

    FX operator()(const Feature::DownloadLocalLLMModel& action) const {
        if (state.isDownloadingLocalLLM) {
            return {};  // one download at a time: a second would race the first for the folder
        }
        auto* model = findModel(state, action.modelId);
        if (!model) {
            return {};
        }
        const auto client = dependencies.get<LocalLLMDownloadClient>();
        auto url = localLLMDownloadURL(client, *model);
        // Nothing has been changed up to here, so a model without an address leaves the state free
        // for another download.
        if (!url) {
            return {};
        }
        // From here the state says that a download is running. The completed, failed and cancel
        // actions clear this again; until one of them arrives further downloads are refused.
        state.isDownloadingLocalLLM = true;
        state.downloadingLocalLLMModelId = action.modelId;
        state.localLLMDownloadProgress = 0;
        model->healthStatus = LocalLLMHealthStatus::downloading(0);
        // The queue is joined while the action is being reduced, not when the effect gets to run.
        // Places therefore follow the order of the actions, even if the effects start in a
        // different one.
        return downloadEffect(client, *model, std::move(*url), joinFolderQueue(model->modelId),
                              dependencies.get<InterfaceTexts>())
            .cancellable(Feature::CancelID::localLLMDownload);
    }

    FX operator()(const Feature::LocalLLMDownloadProgress& action) const {
        state.localLLMDownloadProgress = action.fraction;
        // The report does not name its model, so the row is found through the id kept in the
        // state. After a cancellation that id is empty, and a late report cannot put the row back
        // to downloading.
        if (state.downloadingLocalLLMModelId) {
            if (auto* model = findModel(state, *state.downloadingLocalLLMModelId)) {
                model->healthStatus = LocalLLMHealthStatus::downloading(action.fraction);
            }
        }
        return {};
    }

    FX operator()(const Feature::LocalLLMDownloadCompleted& action) const {
        state.isDownloadingLocalLLM = false;
        state.downloadingLocalLLMModelId.reset();
        if (auto* model = findModel(state, action.modelId)) {
            model->healthStatus = LocalLLMHealthStatus::downloaded();
        }
        changeSettings([&](DictovaSettings& s) {
            // The first model to arrive becomes the one in use. If model a is already selected, a
            // finished download of b leaves a in place.
            if (s.aiEnhanceLocalModelId.empty()) {
                s.aiEnhanceLocalModelId = action.modelId;
            }
        });
        return refreshStorageInfo();
    }

    FX operator()(const Feature::LocalLLMDownloadFailed& action) const {
        state.isDownloadingLocalLLM = false;
        state.downloadingLocalLLMModelId.reset();
        if (auto* model = findModel(state, action.modelId)) {
            // The message is kept in the row itself. The selected local model is not touched, so a
            // failed download does not change what is in use.
            model->healthStatus = LocalLLMHealthStatus::failed(action.message);
        }
        return {};
    }

    FX operator()(const Feature::DeleteLocalLLMModel& action) const {
        auto* model = findModel(state, action.modelId);
        if (!model) {
            return {};
        }
        removeModelFolder(*model);
        model->healthStatus = LocalLLMHealthStatus::notDownloaded();
        changeSettings([&](DictovaSettings& s) {
            // Clears the selection only if it names this model. With the id empty, the next
            // completed download is selected by LocalLLMDownloadCompleted.
            if (s.aiEnhanceLocalModelId == action.modelId) {
                s.aiEnhanceLocalModelId.clear();
            }
        });
        return refreshStorageInfo();
    }

    FX operator()(const Feature::SelectLocalLLMModel& action) const {
        changeSettings([&](DictovaSettings& s) { s.aiEnhanceLocalModelId = action.modelId; });
        return {};
    }

    FX operator()(const Feature::OpenLocalLLMModelLocation& action) const {
        const auto* model = findModel(state, action.modelId);
        if (!model) {
            return {};
        }
        const auto fileManager = dependencies.get<FileManagerClient>();
        // The folder path is worked out now and captured by value, because the model pointer may
        // no longer be valid when the effect runs.
        return FX::run([fileManager, folder = model->modelDirectory()](
                           Send<Action>, std::stop_token) { fileManager.showFolder(folder); });
    }

    FX operator()(const Feature::SetTranscriptionMode& action) const {
        const bool cloud = action.mode == "cloud";
        // The notice informs and does not hold anything up: the mode changes below in any case. It
        // comes back with each switch to cloud until it has been dismissed, since that is what
        // sets the flag.
        if (cloud && !settings().hasSeenCloudPrivacyNotice) {
            state.showCloudPrivacyNotice = true;
        }
        changeSettings([&](DictovaSettings& s) { s.transcriptionMode = action.mode; });
        if (cloud) {
            changeSettings([&](DictovaSettings& s) {
                const auto vendor =
                    CloudTranscriptionVendors::fromRawValue(s.cloudTranscriptionVendor);
                // Fills in a default only where no model is chosen, so going to another mode and
                // back keeps the earlier choice. An unknown vendor has no default, and the model
                // stays empty.
                if (s.cloudTranscriptionModel.empty() && vendor) {
                    s.cloudTranscriptionModel =
                        CloudTranscriptionModelRegistry::defaultModelId(*vendor);
                }
            });
            // Cloud mode loads the key mask too, and the handler of that answer also brings
            // isCloudApiKeySet up to date with the keyring.
            return FX::merge(fetchModels(), send(Feature::LoadCloudApiKeyMask{}));
        }
        return fetchModels();
    }

    FX operator()(const Feature::SetCloudVendor& action) const {
        changeSettings([&](DictovaSettings& s) { s.cloudTranscriptionVendor = action.vendor; });
        if (const auto vendor = CloudTranscriptionVendors::fromRawValue(action.vendor)) {
            changeSettings([&](DictovaSettings& s) {
                // Unlike the mode switch, a change of vendor replaces a model that is already
                // chosen, because the old id belongs to the previous vendor's selection.
                s.cloudTranscriptionModel =
                    CloudTranscriptionModelRegistry::defaultModelId(*vendor);
            });
        }
        // The keyring account depends on the vendor, so the mask has to be read again after the
        // change.
        return send(Feature::LoadCloudApiKeyMask{});
    }

    FX operator()(const Feature::CloudApiKeyMaskLoaded& action) const {
        state.cloudApiKeyMask = action.mask;
        state.cloudApiKeyInput.clear();
        // Derived from the mask: apiKeyMask gives none just for an empty key, so a mask with a
        // value means that a key was found.
        state.isCloudApiKeySet.set(action.mask.has_value());
        return {};
    }

    FX operator()(const Feature::SaveCloudApiKey& action) const {
        const auto account = cloudAccount(state);
        if (!account || action.key.empty()) {
            return {};
        }
        // The same wait as in SaveAIEnhanceApiKey, governed by the same flag: one dismissal opens
        // the way for both kinds of key. They also share the single pending slot, so the later of
        // two waiting saves wins.
        if (!settings().hasSeenKeychainExplanation) {
            state.pendingKeychainAction = Feature::PendingKeychainAction::saveCloud(action.key);
            state.showKeychainExplanation = true;
            return {};
        }
        return saveKey<Feature::CloudApiKeyMaskLoaded>(dependencies.get<KeychainClient>(), *account,
                                                       action.key);
    }

    FX operator()(const Feature::Task&) const {
        // Read right here, so the languages are in the state before the start-up effects send
        // anything. A failed read leaves the list as it was.
        if (auto languages = loadLanguages()) {
            state.languages = std::move(*languages);
        } else {
            settingsLogger().error("Failed to load languages JSON from bundle");
        }
        return startupTask(dependencies);
    }

    FX operator()(const Feature::StartSettingHotKey&) const {
        state.isSettingHotKey.set(true);
        return {};
    }

    FX operator()(const Feature::StartSettingPasteLastTranscriptHotkey&) const {
        state.isSettingPasteLastTranscriptHotkey.set(true);
        // onKeyEvent only adds modifiers, so anything left from an earlier capture would end up in
        // the new chord.
        state.currentPasteLastModifiers = {};
        return {};
    }

    FX operator()(const Feature::ClearPasteLastTranscriptHotkey&) const {
        changeSettings([](DictovaSettings& s) { s.pasteLastTranscriptHotkey.reset(); });
        return {};
    }

    FX operator()(const Feature::RequestMicrophone&) const {
        settingsLogger().info("User requested microphone permission from settings");
        const auto permissions = dependencies.get<PermissionClient>();
        // The answer to the request is not used and no action follows, so granting or refusing
        // changes nothing in this state from here.
        return FX::run([permissions](Send<Action>, std::stop_token) {
            (void)permissions.requestMicrophone();
        });
    }

    FX operator()(const Feature::RequestAccessibility&) const {
        settingsLogger().info("User requested accessibility permission from settings");
        const auto permissions = dependencies.get<PermissionClient>();
        return FX::run(
            [permissions](Send<Action>, std::stop_token) { permissions.requestAccessibility(); });
    }

    FX operator()(const Feature::RequestInputMonitoring&) const {
        settingsLogger().info("User requested input monitoring permission from settings");
        const auto permissions = dependencies.get<PermissionClient>();
        return FX::run([permissions](Send<Action>, std::stop_token) {
            (void)permissions.requestInputMonitoring();
        });
    }

    FX operator()(const Feature::LoadAvailableInputDevices&) const {
        const auto recording = dependencies.get<RecordingClient>();
        // Both questions are asked in one effect and answered in one action, so the list and the
        // default name are replaced together.
        return FX::run([recording](Send<Action> send, std::stop_token) {
            auto devices = recording.getAvailableInputDevices();
            auto defaultName = recording.getDefaultInputDeviceName();
            send(Feature::AvailableInputDevicesLoaded{std::move(devices), std::move(defaultName)});
        });
    }

    FX operator()(const Feature::AddWordRemoval&) const {
        // Drawn before the settings are locked. This id is what RemoveWordRemoval later finds the
        // rule by; its text starts out empty.
        const Uuid id = dependencies.uuid();
        changeSettings([&](DictovaSettings& s) { s.wordRemovals.push_back({id, true, ""}); });
        return {};
    }

    FX operator()(const Feature::AddWordRemapping&) const {
        // As with a removal, the id identifies the rule from now on. Both of its texts start out
        // empty.
        const Uuid id = dependencies.uuid();
        changeSettings([&](DictovaSettings& s) { s.wordRemappings.push_back({id, true, "", ""}); });
        return {};
    }

    FX operator()(const Feature::LoadAIEnhanceApiKeyMask&) const {
        const auto account = aiEnhanceAccount(state);
        if (!account) {
            return {};
        }
        return loadKeyMask<Feature::AIEnhanceApiKeyMaskLoaded>(dependencies.get<KeychainClient>(),
                                                               *account);
    }

    FX operator()(const Feature::DeleteAIEnhanceApiKey&) const {
        const auto account = aiEnhanceAccount(state);
        if (!account) {
            return {};
        }
        return deleteKey<Feature::AIEnhanceApiKeyMaskLoaded>(dependencies.get<KeychainClient>(),
                                                             *account);
    }

    FX operator()(const Feature::LoadLocalLLMModels&) const {
        // Loading reads the catalogue and asks the disk about its models, which blocks, so it
        // happens in an effect and the list comes back as an action.
        return FX::run([](Send<Action> send, std::stop_token) {
            send(Feature::LocalLLMModelsLoaded{loadBundledLocalLLMModels()});
        });
    }

    FX operator()(const Feature::CancelLocalLLMDownload&) const {
        // The state is freed at once, although the cancelled transfer may not have returned yet. A
        // new download can be asked for straight away; the folder queue keeps it waiting until the
        // old one and its clean-up are through.
        state.isDownloadingLocalLLM = false;
        FX cleanUp = FX::none();
        if (state.downloadingLocalLLMModelId) {
            if (auto* model = findModel(state, *state.downloadingLocalLLMModelId)) {
                // A first download has no manifest until its last step, so finding both files
                // means that a finished copy is there and the folder must stay.
                if (isLocalLLMModelComplete(*model)) {
                    // A repeat download of a working model: what it fetched so far goes with
                    // its temporary file; the model the user had stays usable.
                    model->healthStatus = LocalLLMHealthStatus::downloaded();
                } else {
                    model->healthStatus = LocalLLMHealthStatus::notDownloaded();
                    // Queued behind the cancelled download, ahead of any started again.
                    cleanUp =
                        removeFolderAfterDownloadEffect(*model, joinFolderQueue(model->modelId));
                }
            }
        }
        // Reset only now, because the lookup above still needed the id. From here on, late
        // progress reports no longer find a row.
        state.downloadingLocalLLMModelId.reset();
        // The clean-up carries no CancelID, so neither this cancel nor leaving the screen takes it
        // along. It waits for the cancelled download to give up its place and then removes the
        // folder.
        return FX::merge(FX::cancel(Feature::CancelID::localLLMDownload), std::move(cleanUp));
    }

    FX operator()(const Feature::LoadCloudApiKeyMask&) const {
        const auto account = cloudAccount(state);
        if (!account) {
            return {};
        }
        return loadKeyMask<Feature::CloudApiKeyMaskLoaded>(dependencies.get<KeychainClient>(),
                                                           *account);
    }

    FX operator()(const Feature::DeleteCloudApiKey&) const {
        const auto account = cloudAccount(state);
        if (!account) {
            return {};
        }
        return deleteKey<Feature::CloudApiKeyMaskLoaded>(dependencies.get<KeychainClient>(),
                                                         *account);
    }

    FX operator()(const Feature::DismissCloudPrivacyNotice&) const {
        state.showCloudPrivacyNotice = false;
        // It is the dismissal that marks the notice as seen, not the showing of it.
        changeSettings([](DictovaSettings& s) { s.hasSeenCloudPrivacyNotice = true; });
        return {};
    }

    FX operator()(const Feature::DismissKeychainExplanation&) const {
        state.showKeychainExplanation = false;
        // Has to be set before the waiting save is sent again. Otherwise that save would be parked
        // once more, the explanation would open again, and the key would not reach the keyring.
        changeSettings([](DictovaSettings& s) { s.hasSeenKeychainExplanation = true; });
        auto pending = std::move(state.pendingKeychainAction);
        // A moved-from optional still counts as holding a value, so it is emptied explicitly.
        // Without this, the next dismissal would send a save that has already been dealt with.
        state.pendingKeychainAction.reset();
        if (!pending) {
            return {};
        }
        // The kind decides which save action is sent again; whatever is not saveAIEnhance goes to
        // the cloud key.
        if (pending->kind() == Feature::PendingKeychainAction::Kind::saveAIEnhance) {
            return send(Feature::SaveAIEnhanceApiKey{pending->key()});
        }
        return send(Feature::SaveCloudApiKey{pending->key()});
    }

    FX operator()(const Feature::TaskCancelled&) const {
        // Ends the three start-up loops and a device reload that is still waiting. A running model
        // download has a CancelID of its own that is not named here, so it goes on after the
        // screen is left.
        return FX::merge(FX::cancel(Feature::CancelID::task),
                         FX::cancel(Feature::CancelID::inputDeviceReload));
    }

    FX operator()(const Feature::InputDevicesChanged&) const {
        const auto clock = dependencies.clock();
        return FX::run([clock](Send<Action> send, std::stop_token stop) {
                   // The devices are read only after this delay has run out. A wait that is
                   // stopped sends nothing.
                   if (clock->sleep(Feature::inputDeviceChangeDelay, stop)) {
                       send(Feature::LoadAvailableInputDevices{});
                   }
               })
            .cancellable(Feature::CancelID::inputDeviceReload, true);
    }
};

}  // namespace

Effect<Action> SettingsFeature::reduce(State& state, const Action& action,
                                       const Dependencies& dependencies) {
    // Applied before anything else, so the child reducers and the feature's own cases already see
    // the new value in the state.
    if (const auto* binding = std::get_if<BindingAction>(&action)) {
        binding->binding.apply(state);
    }
    // The children are reduced ahead of the feature's own cases, so those find the child state as
    // the action has left it. Each reducer returns its effect separately, and the three are joined
    // at the end.
    auto modelDownloadEffect =
        scope<SettingsFeature, ModelDownloadFeature, ModelDownload>(&State::modelDownload)
            .reduce(state, action, dependencies);
    auto systemASREffect = scope<SettingsFeature, SystemASRFeature, SystemASR>(&State::systemASR)
                               .reduce(state, action, dependencies);
    auto settingsEffect = reduceSettings(state, action, dependencies);
    return FX::merge(std::move(modelDownloadEffect), std::move(systemASREffect),
                     std::move(settingsEffect));
}

Effect<Action> SettingsFeature::reduceSettings(State& state, const Action& action,
                                               const Dependencies& dependencies) {
    // The Reducer is a temporary that lives for this one visit. The effects it returns outlive it
    // and must not refer back to it.
    return std::visit(Reducer{state, dependencies}, action);
}

}  // namespace dictova
