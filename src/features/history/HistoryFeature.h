// The History tab's feature. It owns no transcripts: it reads and prunes the shared history
// that dictations fill, plays a transcript's recording, copies its text, deletes one
// transcript or all of them with their recordings, and remembers which rows show details.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/Shared.h"
#include "clients/audio_player/AudioPlayerClient.h"
#include "core/records/TranscriptionHistory.h"
#include "core/values/Uuid.h"
#include "features/history/AudioPlayerController.h"
#include "features/shared/SharedKeys.h"

namespace dictova {

struct HistoryFeature {
    struct State {
        Shared<TranscriptionHistory> transcriptionHistory = dictova::transcriptionHistory();
        // While something plays, these three are set together; otherwise all are empty.
        std::optional<Uuid> playingTranscriptID;
        std::shared_ptr<AudioPlayer> audioPlayer;
        std::shared_ptr<AudioPlayerController> audioPlayerController;
        std::set<Uuid> expandedTranscriptIDs;

        // Players and controllers compare by identity.
        bool operator==(const State&) const = default;

        // Ends the current playback, if any; its effect then ends without a word.
        void stopAudioPlayback();
    };

    struct PlayTranscript {
        Uuid id;
        bool operator==(const PlayTranscript&) const = default;
        static constexpr auto fields() { return std::tuple{field("id", &PlayTranscript::id)}; }
    };
    struct CopyToClipboard {
        std::string text;
        bool operator==(const CopyToClipboard&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("text", &CopyToClipboard::text, FieldPrivacy::privateValue)};
        }
    };
    struct DeleteTranscript {
        Uuid id;
        bool operator==(const DeleteTranscript&) const = default;
        static constexpr auto fields() { return std::tuple{field("id", &DeleteTranscript::id)}; }
    };
    struct ToggleTranscriptExpansion {
        Uuid id;
        bool operator==(const ToggleTranscriptExpansion&) const = default;
        static constexpr auto fields() {
            return std::tuple{field("id", &ToggleTranscriptExpansion::id)};
        }
    };
    struct StopPlayback {
        bool operator==(const StopPlayback&) const = default;
    };
    // Asks for the deletion of every transcript; answered by ConfirmDeleteAll.
    struct DeleteAllTranscripts {
        bool operator==(const DeleteAllTranscripts&) const = default;
    };
    struct ConfirmDeleteAll {
        bool operator==(const ConfirmDeleteAll&) const = default;
    };
    // The recording played to its end.
    struct PlaybackFinished {
        bool operator==(const PlaybackFinished&) const = default;
    };
    // The root feature shows the Settings tab.
    struct NavigateToSettings {
        bool operator==(const NavigateToSettings&) const = default;
    };

    using Action = std::variant<PlayTranscript, CopyToClipboard, DeleteTranscript,
                                ToggleTranscriptExpansion, StopPlayback, DeleteAllTranscripts,
                                ConfirmDeleteAll, PlaybackFinished, NavigateToSettings>;

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);

    // Removes the recordings of the given transcripts, in order; a recording that cannot be
    // removed is skipped silently. Run off the main thread. Also used when history saving is
    // switched off.
    static void confirmDeleteAllEffect(const std::vector<Transcript>& transcripts);

    // Removes one recording. The path comes from a file anyone can edit, so only a regular
    // file or link directly inside the Recordings folder is removed; anything else is left
    // alone. True when a file was removed.
    static bool removeRecording(const std::filesystem::path& audioPath);
};

std::ostream& operator<<(std::ostream& out, const HistoryFeature::State& state);

}  // namespace dictova
