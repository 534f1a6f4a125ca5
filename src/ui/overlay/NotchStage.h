// The stage the recording capsule shows, derived afresh from the dictation state on every
// change, and everything about the capsule's look that follows from the stage alone.
#pragma once

#include <optional>
#include <string>

#include "core/audio/Meter.h"
#include "ui/overlay/OverlayInput.h"

namespace dictova {

enum class AudioTier { quiet = 0, normal = 1, loud = 2 };

std::optional<AudioTier> audioTierFromRaw(int raw);

struct StageState {
    enum class Kind { active, streaming, finalizing, error, idle, armed, listening };
    Kind kind = Kind::idle;
    AudioTier tier = AudioTier::quiet;  // active only
    // streaming: the live text; finalizing: the optional text; error: the message.
    std::optional<std::string> text;

    static StageState active(AudioTier tier) { return {Kind::active, tier, std::nullopt}; }
    static StageState streaming(std::string text) { return {Kind::streaming, {}, std::move(text)}; }
    static StageState finalizing(std::optional<std::string> text = std::nullopt) {
        return {Kind::finalizing, {}, std::move(text)};
    }
    static StageState error(std::string message) { return {Kind::error, {}, std::move(message)}; }
    static StageState idle() { return {}; }
    static StageState armed() { return {Kind::armed, {}, std::nullopt}; }
    static StageState listening() { return {Kind::listening, {}, std::nullopt}; }

    friend bool operator==(const StageState& a, const StageState& b) {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::active)
            return a.tier == b.tier;
        return a.text == b.text;
    }
};

// First match wins: error, work on the final text, the final text after a dictation, live text,
// then the input level.
StageState stageState(const OverlayInput& input);

// An sRGB colour with opacity, 0 to 1 each.
struct OverlayColor {
    double red = 0, green = 0, blue = 0, alpha = 0;
    friend bool operator==(const OverlayColor&, const OverlayColor&) = default;
};

namespace OverlayColors {
// The desktop's standard colours of the capsule (the dark-scheme system palette).
inline constexpr OverlayColor red{1.0, 0.271, 0.227, 1};
inline constexpr OverlayColor green{0.188, 0.820, 0.345, 1};
inline constexpr OverlayColor blue{0.039, 0.518, 1.0, 1};
inline constexpr OverlayColor orange{1.0, 0.624, 0.039, 1};
inline constexpr OverlayColor white{1, 1, 1, 1};
inline constexpr OverlayColor clear{0, 0, 0, 0};
}  // namespace OverlayColors

struct StageAppearance {
    OverlayColor dotColor;
    // None for the pulsing dot of the listening stage (listeningDotOpacity).
    std::optional<double> dotOpacity;
    OverlayColor glowColor;
    OverlayColor borderColor;
    double innerGlowRadius = 0;
    double outerGlowRadius = 0;
    bool showsBars = false;
    enum class Text { none, live, revealed } text = Text::none;
    double opacity = 1;
    double scale = 1;
};

StageAppearance stageAppearance(const StageState& stage);

// The listening dot swings between 0.2 and 0.8; t in seconds since 1 January 2001.
double listeningDotOpacity(double secondsSinceReferenceDate);

// The look `progress` of the way from one stage's to the next's, as the stage change's spring
// carries it: colours, opacities, glow radii and scale in proportion (an overshoot past 1 goes
// a little beyond the new look, within what can be drawn); whether bars and text are drawn is
// the new stage's. Both dot opacities must be resolved (the listening pulse read at one time).
StageAppearance blendedAppearance(const StageAppearance& from, const StageAppearance& to,
                                  double progress);

// Streaming, error, and finalizing with a text (even empty) widen the capsule.
bool isExpanded(const StageState& stage);
bool showsWaveform(const StageState& stage);

namespace CapsuleMetrics {
inline constexpr double height = 32;
inline constexpr double cornerRadius = 16;
inline constexpr double horizontalPadding = 12;
inline constexpr double statusDotSize = 8;
inline constexpr double minWidth = 48;
inline constexpr double waveformWidth = 100;
inline constexpr double maxWidthRatio = 0.5;
inline constexpr double spacing = 8;
inline constexpr double characterSize = 16;
}  // namespace CapsuleMetrics

double capsuleWidth(const StageState& stage, double offeredWidth);

// The capsule's distance from the top of the screen: just below a strip the screen reserves at
// its top (panels), else a fixed margin.
double topInset(double reservedTopStrip);

}  // namespace dictova
