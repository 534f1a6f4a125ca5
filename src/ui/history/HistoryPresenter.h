// What the History tab shows: the notice that saving is off, the empty notice, or the rows.
#pragma once

#include <optional>
#include <vector>

#include "core/records/Transcript.h"
#include "core/values/Uuid.h"
#include "features/history/HistoryFeature.h"

namespace dictova {

struct HistoryRowState {
    Transcript transcript;
    bool isPlaying = false;
    bool isExpanded = false;
    bool operator==(const HistoryRowState&) const = default;
};

struct HistoryViewModel {
    enum class Content { disabled, empty, list };
    Content content = Content::empty;
    // The rows in stored order, newest first; empty unless the content is the list.
    std::vector<HistoryRowState> rows;
    // The "Delete All" toolbar button, only beside the list.
    bool showsDeleteAll = false;

    bool operator==(const HistoryViewModel&) const = default;
};

HistoryViewModel presentHistory(const HistoryFeature::State& state, bool saveTranscriptionHistory);

}  // namespace dictova
