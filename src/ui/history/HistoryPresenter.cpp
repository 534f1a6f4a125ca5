/*
 * Chooses one of three contents for the history: the save setting is tested first, then emptiness,
 * so rows and the delete button appear only with a non-empty list.
 */
#include "ui/history/HistoryPresenter.h"

namespace dictova {

HistoryViewModel presentHistory(const HistoryFeature::State& state, bool saveTranscriptionHistory) {
    HistoryViewModel model;
    if (!saveTranscriptionHistory) {
        // Shown even while the file still holds transcripts.
        model.content = HistoryViewModel::Content::disabled;
        return model;
    }
    // Kept in a local because `history` refers into it until the function returns.
    const auto snapshot = state.transcriptionHistory.snapshot();
    const TranscriptionHistory& history = *snapshot;
    if (history.history.empty()) {
        model.content = HistoryViewModel::Content::empty;
        return model;
    }
    model.content = HistoryViewModel::Content::list;
    model.showsDeleteAll = true;
    for (const auto& transcript : history.history) {
        // With nothing playing, the first test fails and the id is not dereferenced.
        model.rows.push_back(
            {transcript, state.playingTranscriptID && *state.playingTranscriptID == transcript.id,
             state.expandedTranscriptIDs.contains(transcript.id)});
    }
    return model;
}

}  // namespace dictova
