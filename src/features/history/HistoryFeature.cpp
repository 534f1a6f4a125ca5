/*
 * Turns the History tab's actions into changes of the shared transcript list and of the playback
 * fields, and leaves waiting, copying and file removal to effects. Playing creates a controller
 * held by both the state and an effect; the effect waits on it and sends PlaybackFinished, which
 * clears the playback fields. Deleting takes entries out of the list first and removes their
 * recordings afterwards in an effect. A failure to play is logged, a failure to remove a file is
 * not.
 */
#include "features/history/HistoryFeature.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "arch/Overloaded.h"
#include "clients/pasteboard/PasteboardClient.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"

namespace dictova {

namespace fs = std::filesystem;

using Feature = HistoryFeature;
using State = Feature::State;
using Action = Feature::Action;
using E = Effect<Action>;

// With nothing playing this changes nothing, so callers need no check of their own. The controller
// is stopped before it is dropped, because the waiting effect holds its own reference and would
// otherwise go on waiting.
void State::stopAudioPlayback() {
    if (audioPlayerController) {
        audioPlayerController->stop();
    }
    audioPlayer.reset();
    audioPlayerController.reset();
    playingTranscriptID.reset();
}

namespace {

// The pointer leads into the given history, so callers keep their snapshot in a local for as long
// as they use it. Null when no entry has the identifier, for instance after a deletion.
const Transcript* findTranscript(const TranscriptionHistory& history, const Uuid& id) {
    const auto found = std::find_if(history.history.begin(), history.history.end(),
                                    [&](const Transcript& entry) { return entry.id == id; });
    return found == history.history.end() ? nullptr : &*found;
}

// Works as a toggle. With A playing, a play of B stops A and starts B; a second play of B stops B
// and leaves nothing playing.
E play(State& state, const Uuid& id, const Dependencies& dependencies) {
    if (state.playingTranscriptID == id) {
        state.stopAudioPlayback();
        return E::none();
    }
    state.stopAudioPlayback();
    const auto history = state.transcriptionHistory.snapshot();
    const Transcript* transcript = findTranscript(*history, id);
    if (transcript == nullptr) {
        return E::none();
    }
    auto controller = std::make_shared<AudioPlayerController>();
    std::shared_ptr<AudioPlayer> player;
    try {
        player = dependencies.get<AudioPlayerClient>().makePlayer(transcript->audioPath);
        // A null player is thrown so that it takes the same path as a failed load: it is logged,
        // and the playback fields stay empty from the stop above.
        if (!player) {
            throw AudioPlayerError("No player for the recording");
        }
    } catch (const std::exception& error) {
        DictovaLog::history().error("Failed to play audio: %s", error.what());
        return E::none();
    }
    // The controller is the delegate only for as long as it lives: a player that outlives
    // its playback must not keep the controller alive.
    player->setDelegate([weak = std::weak_ptr<AudioPlayerController>(controller)] {
        if (auto live = weak.lock()) {
            live->audioPlayerDidFinishPlaying();
        }
    });
    // The delegate is set before the sound starts, so the end of even a very short recording
    // reaches the controller, which remembers it although setPlayer comes later.
    player->play();
    controller->setPlayer(player);
    state.audioPlayer = std::move(player);
    state.audioPlayerController = controller;
    state.playingTranscriptID = id;
    // The effect holds the controller itself, so the wait stays valid after the state has dropped
    // its reference. When stopped or cancelled while still playing, the wait returns false and no
    // action is sent.
    return E::run([controller](Send<Action> send, std::stop_token stop) {
        if (controller->waitUntilFinished(stop)) {
            send(Feature::PlaybackFinished{});
        }
    });
}

E deleteOne(State& state, const Uuid& id) {
    fs::path audioPath;
    {
        // Let go before the change below, which would otherwise have to copy what it holds.
        const auto history = state.transcriptionHistory.snapshot();
        const Transcript* found = findTranscript(*history, id);
        if (found == nullptr) {
            return E::none();
        }
        // Copied out, because the entry is gone from the list by the time the effect needs its
        // path.
        audioPath = found->audioPath;
    }
    // Done before the entry goes, so the state does not name a playing transcript that is no
    // longer listed, and the player is stopped before its file is removed.
    if (state.playingTranscriptID == id) {
        state.stopAudioPlayback();
    }
    state.expandedTranscriptIDs.erase(id);
    state.transcriptionHistory.withLock([&](TranscriptionHistory& current) {
        // By identifier: a dictation may have added an entry at the front meanwhile.
        const auto entry = std::find_if(current.history.begin(), current.history.end(),
                                        [&](const Transcript& t) { return t.id == id; });
        // The entry may have been removed since the snapshot was taken, and erasing end() would be
        // undefined behaviour.
        if (entry != current.history.end()) {
            current.history.erase(entry);
        }
    });
    return E::run(
        [audioPath](Send<Action>, std::stop_token) { Feature::removeRecording(audioPath); });
}

E confirmDeleteAll(State& state) {
    std::vector<Transcript> removed = state.transcriptionHistory.get().history;
    state.stopAudioPlayback();
    state.expandedTranscriptIDs.clear();
    state.transcriptionHistory.withLock([&](TranscriptionHistory& history) {
        // Whatever the list holds at this moment goes, so every file of it is removed.
        removed = std::move(history.history);
        history.history.clear();
    });
    // The list is already empty here; the effect owns the removed entries and works through their
    // files without holding the history's lock.
    return E::run([removed = std::move(removed)](Send<Action>, std::stop_token) {
        Feature::confirmDeleteAllEffect(removed);
    });
}

}  // namespace

E Feature::reduce(State& state, const Action& action, const Dependencies& dependencies) {
    return std::visit(
        Overloaded{
            [&](const PlayTranscript& play_) { return play(state, play_.id, dependencies); },
            [&](const CopyToClipboard& copy) {
                const PasteboardClient pasteboard = dependencies.get<PasteboardClient>();
                return E::run([pasteboard, text = copy.text](Send<Action>, std::stop_token) {
                    pasteboard.copy(text);
                });
            },
            [&](const DeleteTranscript& remove) { return deleteOne(state, remove.id); },
            [&](const ToggleTranscriptExpansion& toggle) {
                // erase returns the number of identifiers removed: 1 means the row was expanded
                // and is now collapsed, 0 means it was collapsed and has to be added.
                if (!state.expandedTranscriptIDs.erase(toggle.id)) {
                    state.expandedTranscriptIDs.insert(toggle.id);
                }
                return E::none();
            },
            [&](const StopPlayback&) {
                state.stopAudioPlayback();
                return E::none();
            },
            [&](const DeleteAllTranscripts&) { return E::send(ConfirmDeleteAll{}); },
            [&](const ConfirmDeleteAll&) { return confirmDeleteAll(state); },
            [&](const PlaybackFinished&) {
                state.stopAudioPlayback();
                return E::none();
            },
            [&](const NavigateToSettings&) { return E::none(); },
        },
        action);
}

void Feature::confirmDeleteAllEffect(const std::vector<Transcript>& transcripts) {
    for (const auto& transcript : transcripts) {
        removeRecording(transcript.audioPath);
    }
}

bool Feature::removeRecording(const fs::path& audioPath) {
    try {
        // The folder lookup is inside the try as well, so its failure also becomes false and the
        // loop over several transcripts goes on with the next one.
        AppFiles::removeRecording(audioPath, AppFiles::applicationSupportDirectory() /
                                                 std::string(AppFiles::recordingsFolderName));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Prints the number of entries and not their text. With two entries and nothing playing or
// expanded it gives "{history 2 entries, playing nil, player nil, controller nil, expanded []}".
std::ostream& operator<<(std::ostream& out, const HistoryFeature::State& state) {
    out << "{history " << state.transcriptionHistory.get().history.size() << " entries, playing ";
    if (state.playingTranscriptID) {
        out << state.playingTranscriptID->string();
    } else {
        out << "nil";
    }
    out << ", player " << (state.audioPlayer ? "set" : "nil") << ", controller "
        << (state.audioPlayerController ? "set" : "nil") << ", expanded [";
    const char* separator = "";
    for (const auto& id : state.expandedTranscriptIDs) {
        out << separator << id.string();
        separator = ", ";
    }
    return out << "]}";
}

}  // namespace dictova
