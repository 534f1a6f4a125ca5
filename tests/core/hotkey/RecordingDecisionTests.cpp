/*
 * Checks, through one table, when a hotkey recording is discarded as too short and when it goes on
 * to transcription. Each row supplies a hotkey, a minimum key time and a start instant; the loop
 * builds a context from them with one shared `now` and compares the engine's decision. No real
 * clock is read, so the rows that sit exactly on a limit give the same result on each run.
 */
#include <gtest/gtest.h>

#include "core/hotkey/RecordingDecisionEngine.h"

namespace dictova {
namespace {

using Decision = RecordingDecisionEngine::Decision;

TEST(RecordingDecisionTest, OnlyShortModifierOnlyRecordingsAreDiscarded) {
    const HotKey option{std::nullopt, {Modifier::option}};
    const HotKey withKey{Key::x, {Modifier::command}};
    // An hour past zero, so that going back the rows' fraction of a second still leaves a positive
    // instant.
    const MonotonicInstant now = MonotonicInstant{} + std::chrono::hours(1);
    // A negative argument gives a start after `now`: ago(-5) lies five seconds in the future.
    auto ago = [&](double seconds) -> std::optional<MonotonicInstant> {
        return now -
               std::chrono::duration_cast<MonotonicInstant>(std::chrono::duration<double>(seconds));
    };
    struct Row {
        const char* name;
        HotKey hotkey;
        double minimumKeyTime;
        std::optional<MonotonicInstant> start;
        Decision decision;
    };
    // For the modifier-only hotkey the limit is the larger of 0.3 s and the row's minimum, and
    // reaching it is enough: with 0.2 the limit is 0.3, with 0.8 it is 0.8. The rows with a key
    // proceed whatever their start is.
    const Row rows[] = {
        {"0.29 s under the 0.3 s floor", option, 0.2, ago(0.29), Decision::discardShortRecording},
        {"exactly 0.3 s", option, 0.2, ago(0.3), Decision::proceedToTranscription},
        {"0.5 s under a 0.8 s minimum", option, 0.8, ago(0.5), Decision::discardShortRecording},
        {"exactly the 0.8 s minimum", option, 0.8, ago(0.8), Decision::proceedToTranscription},
        {"zero minimum keeps the 0.3 s floor", option, 0, ago(0.2),
         Decision::discardShortRecording},
        {"no start time counts as zero", option, 0, std::nullopt, Decision::discardShortRecording},
        {"start in the future", option, 0.2, ago(-5), Decision::discardShortRecording},
        {"a key hotkey, 0.01 s", withKey, 0.2, ago(0.01), Decision::proceedToTranscription},
        {"a key hotkey without start", withKey, 0.2, std::nullopt,
         Decision::proceedToTranscription},
        {"a key hotkey, start in the future", withKey, 0.2, ago(-5),
         Decision::proceedToTranscription},
    };
    for (const auto& row : rows) {
        const RecordingDecisionEngine::Context context{row.hotkey, row.minimumKeyTime, row.start,
                                                       now};
        EXPECT_EQ(RecordingDecisionEngine::decide(context), row.decision) << row.name;
    }
}

}  // namespace
}  // namespace dictova
