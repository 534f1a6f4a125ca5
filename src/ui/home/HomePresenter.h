// What the Home tab shows, worked out from the home feature's state and the values the
// application hands the tab (permissions, a running hotkey dictation). Plain C++, so the rules
// of every section are tested without widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/PermissionStatus.h"
#include "core/records/UsageStats.h"
#include "features/home/HomeFeature.h"

namespace dictova {

// The values of the Home tab that the home feature does not own.
struct HomeInputs {
    PermissionStatus microphonePermission = PermissionStatus::notDetermined;
    PermissionStatus accessibilityPermission = PermissionStatus::notDetermined;
    PermissionStatus inputMonitoringPermission = PermissionStatus::notDetermined;
    bool isHotkeyRecording = false;

    bool operator==(const HomeInputs&) const = default;
};

// ---- usage statistics ---------------------------------------------------------------------

namespace UsageStatsFormat {

// Typing speed the saved time is measured against, in characters per minute.
inline constexpr double typingCharactersPerMinute = 200;

// Each formats its number without a locale: a full stop as decimal separator, no grouping.
std::string dictationTime(const UsageStats& stats);   // "42s", "12.5 min", "2.3 hr"
std::string characterCount(const UsageStats& stats);  // "999", "12.3K", "1.0M"
std::string timeSaved(const UsageStats& stats);       // "0 min", "37 min", "1.5 hr"
std::string averageSpeed(const UsageStats& stats);    // "-- c/m", "180 c/m"

}  // namespace UsageStatsFormat

struct UsageStatsViewModel {
    std::string dictationTime;
    std::string characters;
    std::string timeSaved;
    std::string averageSpeed;
    // "Start dictating to see your stats!" under the cards, before the first dictation.
    bool showsStartHint = false;
    // The totals the texts are made of: the cards count up to them.
    UsageStats totals;

    bool operator==(const UsageStatsViewModel&) const = default;
};

UsageStatsViewModel presentUsageStats(const UsageStats& stats);

// The totals `progress` (0 to 1) of the way from the ones shown to new ones, whole numbers
// rounded: what the cards show while they count up.
UsageStats countingUp(const UsageStats& from, const UsageStats& to, double progress);

// ---- Try Voice Input ----------------------------------------------------------------------

// The upper area of the card, the first that applies in this order.
enum class TryVoiceInputPanel {
    modelMissing,
    microphoneNotAllowed,
    hotkeyRecording,
    recording,
    transcribing,
    idle
};
// Below it: the last trial's text or its failure.
enum class TryVoiceInputCard { none, result, error };

inline constexpr int levelMeterBarCount = 20;

// Bars lit from the left for an input level of 0...1: bar i is lit when i / 20 is below the
// level, both in single precision.
int litBarCount(double averagePower);

struct TryVoiceInputViewModel {
    TryVoiceInputPanel panel = TryVoiceInputPanel::idle;
    int litBars = 0;
    TryVoiceInputCard card = TryVoiceInputCard::none;
    std::string cardText;

    bool operator==(const TryVoiceInputViewModel&) const = default;
};

TryVoiceInputViewModel presentTryVoiceInput(const HomeFeature::State& state,
                                            const HomeInputs& inputs);

// ---- setup checklist ----------------------------------------------------------------------

// Where a checklist row or a next step leads; the root feature switches the tab.
enum class HomeNavigation { settings, style, modelDownload };

HomeFeature::Action navigationAction(HomeNavigation navigation);

struct ChecklistItem {
    const char* title;  // interface text key
    bool done = false;
    HomeNavigation navigation = HomeNavigation::settings;

    bool operator==(const ChecklistItem& other) const {
        return std::string_view(title) == other.title && done == other.done &&
               navigation == other.navigation;
    }
};

struct GetStartedViewModel {
    // Every item done: the "All set!" card and the next steps replace the checklist.
    bool isSetupComplete = false;
    std::vector<ChecklistItem> items;
    // "Enable AI Enhance" among the next steps, while AI enhancement is off.
    bool offersEnableAIEnhance = false;

    bool operator==(const GetStartedViewModel&) const = default;
};

GetStartedViewModel presentGetStarted(const HomeFeature::State& state, const HomeInputs& inputs);

// ---- What's New ---------------------------------------------------------------------------

struct WhatsNewViewModel {
    // The newest changelog entry as Markdown; none shows "No recent changes." and no button.
    std::optional<std::string> entry;
    bool showingFullChangelog = false;

    bool operator==(const WhatsNewViewModel&) const = default;
};

WhatsNewViewModel presentWhatsNew(const HomeFeature::State& state);

// ---- the page -----------------------------------------------------------------------------

struct HomeViewModel {
    UsageStatsViewModel usageStats;
    TryVoiceInputViewModel tryVoiceInput;
    GetStartedViewModel getStarted;
    WhatsNewViewModel whatsNew;

    bool operator==(const HomeViewModel&) const = default;
};

HomeViewModel presentHome(const HomeFeature::State& state, const HomeInputs& inputs);

}  // namespace dictova
