/*
 * Turns the home feature's state and the tab's inputs into plain values ready to draw. presentHome
 * is the entry point: it calls one present function per section, and each reads the state afresh
 * and keeps nothing between calls. Equal state and inputs therefore give equal models, which is
 * what HomePage relies on when it compares the new model with the shown one and skips the render.
 * The statistics texts go through the UsageStatsFormat functions, while countingUp and litBarCount
 * supply the numbers behind the animated parts.
 */
#include "ui/home/HomePresenter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace dictova {

namespace {

// printf's "%.<precision>f" without the process locale (Qt sets the user's at start-up).
std::string fixed(double value, int precision) {
    // to_chars writes no terminating null, so the string's length has to come from the end pointer
    // it returns.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    return std::string(buffer.data(), result.ptr);
}

// A status that is still undetermined counts as not granted, just like a refusal.
bool granted(PermissionStatus status) {
    return status == PermissionStatus::granted;
}

}  // namespace

namespace UsageStatsFormat {

// The unit is chosen on the unrounded value, then one decimal is kept from a minute up: 42 s gives
// "42s", 750 s gives "12.5 min" and 8280 s gives "2.3 hr".
std::string dictationTime(const UsageStats& stats) {
    const double seconds = stats.totalDurationSeconds;
    const double minutes = seconds / 60;
    if (minutes < 1) {
        return fixed(seconds, 0) + "s";
    }
    if (minutes < 60) {
        return fixed(minutes, 1) + " min";
    }
    return fixed(minutes / 60, 1) + " hr";
}

// Counts up to 999 stay exact; above that one decimal is kept, so 12345 gives "12.3K" and 1000000
// gives "1.0M".
std::string characterCount(const UsageStats& stats) {
    const auto count = stats.totalCharacterCount;
    if (count <= 999) {
        return std::to_string(count);
    }
    if (count <= 999'999) {
        return fixed(static_cast<double>(count) / 1000, 1) + "K";
    }
    return fixed(static_cast<double>(count) / 1'000'000, 1) + "M";
}

// Typing time less speaking time, in minutes: 8000 characters take 40 minutes to type at 200 a
// minute, so 180 s of speech saves 37 and gives "37 min". Less than one whole minute reads as "0
// min".
std::string timeSaved(const UsageStats& stats) {
    const double typingMinutes =
        static_cast<double>(stats.totalCharacterCount) / typingCharactersPerMinute;
    // Speaking slower than one types saves nothing rather than a negative time.
    const double saved = std::max(typingMinutes - stats.totalDurationSeconds / 60, 0.0);
    if (saved < 1) {
        return "0 min";
    }
    if (saved < 60) {
        return fixed(saved, 0) + " min";
    }
    return fixed(saved / 60, 1) + " hr";
}

std::string averageSpeed(const UsageStats& stats) {
    const double minutes = stats.totalDurationSeconds / 60;
    // Guards the division below. The negated test also catches a duration that is not a number,
    // which `minutes <= 0` would let through.
    if (!(minutes > 0)) {
        return "-- c/m";
    }
    const double speed = static_cast<double>(stats.totalCharacterCount) / minutes;
    // Time without any characters shows the same placeholder as no time at all. Otherwise 900
    // characters in 300 s are 5 minutes' worth and give "180 c/m".
    if (speed == 0) {
        return "-- c/m";
    }
    return fixed(speed, 0) + " c/m";
}

}  // namespace UsageStatsFormat

// The values fill the struct by position, so their order must follow the fields of
// UsageStatsViewModel; four of them are strings and would swap silently.
UsageStatsViewModel presentUsageStats(const UsageStats& stats) {
    return {UsageStatsFormat::dictationTime(stats),
            UsageStatsFormat::characterCount(stats),
            UsageStatsFormat::timeSaved(stats),
            UsageStatsFormat::averageSpeed(stats),
            stats.sessionCount == 0,
            stats};
}

UsageStats countingUp(const UsageStats& from, const UsageStats& to, double progress) {
    // In floating point: totals read from a file the user can edit may be far apart.
    const auto between = [progress](std::int64_t a, std::int64_t b) {
        // The end value is returned as it is, because a double cannot hold every 64-bit integer
        // and the count could otherwise stop beside its target.
        if (progress >= 1)
            return b;
        const double value =
            static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * progress;
        // The limits lie just inside the 64-bit range, as casting a double beyond it is undefined.
        // Halfway from 100 to 201 is 150.5, which rounds to 151.
        return static_cast<std::int64_t>(std::clamp(std::round(value), -9.2e18, 9.2e18));
    };
    // Starting from the target gives fields that are not interpolated below their new value at
    // once.
    UsageStats shown = to;
    shown.totalDurationSeconds = from.totalDurationSeconds +
                                 (to.totalDurationSeconds - from.totalDurationSeconds) * progress;
    shown.totalCharacterCount = between(from.totalCharacterCount, to.totalCharacterCount);
    shown.sessionCount = between(from.sessionCount, to.sessionCount);
    return shown;
}

// A level of 0.5 lights bars 0 to 9, ten in all, since 10 / 20 is not below it. A level of 0
// lights none, and anything above 0.95 lights all 20.
int litBarCount(double averagePower) {
    const float level = static_cast<float>(averagePower);
    int lit = 0;
    for (int i = 0; i < levelMeterBarCount; ++i) {
        if (static_cast<float>(i) / 20.0f < level) {
            ++lit;
        }
    }
    return lit;
}

TryVoiceInputViewModel presentTryVoiceInput(const HomeFeature::State& state,
                                            const HomeInputs& inputs) {
    TryVoiceInputViewModel model;
    // The order of the tests is the priority: a missing model hides a missing permission, and a
    // hotkey dictation hides the state of the trial.
    if (!state.modelBootstrapState.get().isModelReady) {
        model.panel = TryVoiceInputPanel::modelMissing;
    } else if (!granted(inputs.microphonePermission)) {
        model.panel = TryVoiceInputPanel::microphoneNotAllowed;
    } else if (inputs.isHotkeyRecording) {
        model.panel = TryVoiceInputPanel::hotkeyRecording;
    } else if (state.isRecording) {
        model.panel = TryVoiceInputPanel::recording;
    } else if (state.isTranscribing) {
        model.panel = TryVoiceInputPanel::transcribing;
    } else {
        model.panel = TryVoiceInputPanel::idle;
    }
    // The count stays 0 outside a recording, so a moving meter value does not make the model
    // differ and cause a render then.
    if (model.panel == TryVoiceInputPanel::recording) {
        model.litBars = litBarCount(state.meter.averagePower);
    }
    // The card does not depend on the panel, so an earlier result can stand under any of them. A
    // result wins if an error is set as well.
    if (state.tryResult) {
        model.card = TryVoiceInputCard::result;
        model.cardText = *state.tryResult;
    } else if (state.tryError) {
        model.card = TryVoiceInputCard::error;
        model.cardText = *state.tryError;
    }
    return model;
}

HomeFeature::Action navigationAction(HomeNavigation navigation) {
    switch (navigation) {
        case HomeNavigation::style:
            return HomeFeature::NavigateToStyle{};
        case HomeNavigation::modelDownload:
            return HomeFeature::NavigateToModelDownload{};
        // Settings leaves the switch for the return below, which also gives the function a value
        // on every path.
        case HomeNavigation::settings:
            break;
    }
    return HomeFeature::NavigateToSettings{};
}

GetStartedViewModel presentGetStarted(const HomeFeature::State& state, const HomeInputs& inputs) {
    const DictovaSettings settings = state.dictovaSettings.get();
    GetStartedViewModel model;
    // The rows appear in this order. The accessibility row covers two permissions and is done only
    // when both are granted.
    model.items = {
        {"Download a model", state.modelBootstrapState.get().isModelReady,
         HomeNavigation::modelDownload},
        {"Grant microphone", granted(inputs.microphonePermission), HomeNavigation::settings},
        {"Grant accessibility",
         granted(inputs.accessibilityPermission) && granted(inputs.inputMonitoringPermission),
         HomeNavigation::settings},
        // A modifier-only hotkey works, but the checklist asks for a chord with a key.
        {"Set up your hotkey", settings.hotkey.key.has_value(), HomeNavigation::settings},
    };
    // Derived from the rows themselves, so a row added above also has to be done before setup
    // counts as complete.
    model.isSetupComplete = std::all_of(model.items.begin(), model.items.end(),
                                        [](const ChecklistItem& item) { return item.done; });
    model.offersEnableAIEnhance = !settings.aiEnhanceEnabled;
    return model;
}

WhatsNewViewModel presentWhatsNew(const HomeFeature::State& state) {
    return {state.latestChangelog, state.showingFullChangelog};
}

// Both inputs and state reach the sections that need permissions; the values again follow the
// field order of HomeViewModel.
HomeViewModel presentHome(const HomeFeature::State& state, const HomeInputs& inputs) {
    return {presentUsageStats(state.usageStats.get()), presentTryVoiceInput(state, inputs),
            presentGetStarted(state, inputs), presentWhatsNew(state)};
}

}  // namespace dictova
