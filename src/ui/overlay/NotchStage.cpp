/*
 * Turns the dictation state into a stage and the stage into what the capsule needs to draw itself.
 * stageState picks one stage from the input, then stageAppearance gives its resting look and
 * capsuleWidth its resting width. During a change of stage, blendedAppearance mixes two such
 * looks. The functions keep no state, so the same arguments give the same result. The listening
 * look carries no dot opacity; the caller has to fill it in from listeningDotOpacity before
 * blending.
 */
#include "ui/overlay/NotchStage.h"

#include <algorithm>
#include <cmath>

namespace dictova {

// Casting a number outside 0 to 2 would give a tier with no enumerator, which the switch in
// stageAppearance has no look for.
std::optional<AudioTier> audioTierFromRaw(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<AudioTier>(raw);
}

StageState stageState(const OverlayInput& input) {
    if (input.errorMessage)
        return StageState::error(*input.errorMessage);
    // Prewarming counts as work only while nothing is recorded; transcribing wins even during a
    // recording.
    if (input.isTranscribing || (input.isPrewarming && !input.isRecording)) {
        // An empty last text still counts as a text and widens the capsule, while an empty partial
        // text is passed over.
        if (input.lastTranscriptionText)
            return StageState::finalizing(input.lastTranscriptionText);
        if (input.partialTranscriptText && !input.partialTranscriptText->empty()) {
            return StageState::finalizing(input.partialTranscriptText);
        }
        return StageState::finalizing();
    }
    if (!input.isRecording) {
        if (input.lastTranscriptionText)
            return StageState::finalizing(input.lastTranscriptionText);
        return StageState::idle();
    }
    if (input.isStreaming && input.partialTranscriptText && !input.partialTranscriptText->empty()) {
        return StageState::streaming(*input.partialTranscriptText);
    }
    // The limits belong to the lower stage, except 0.01, which is already listening: 0.005 is
    // armed, 0.05 listening, 0.25 normal and 0.3 loud. The quiet tier is not produced here.
    const double level = input.meter.averagePower;
    // Written so that a level that is not a number falls through to listening.
    if (level < 0.01)
        return StageState::armed();
    if (!(level > 0.05))
        return StageState::listening();
    if (!(level > 0.25))
        return StageState::active(AudioTier::normal);
    return StageState::active(AudioTier::loud);
}

namespace {
OverlayColor withAlpha(OverlayColor color, double alpha) {
    color.alpha = alpha;
    return color;
}
}  // namespace

StageAppearance stageAppearance(const StageState& stage) {
    using namespace OverlayColors;
    using Kind = StageState::Kind;
    using Text = StageAppearance::Text;
    const OverlayColor faintBorder = withAlpha(white, 0.06);
    switch (stage.kind) {
        case Kind::active:
            switch (stage.tier) {
                case AudioTier::quiet:
                    return {red,  1.0,       withAlpha(red, 0.15), withAlpha(red, 0.1), 2, 4,
                            true, Text::none};
                case AudioTier::normal:
                    return {red,  1.0,       withAlpha(red, 0.35), withAlpha(red, 0.3), 6, 12,
                            true, Text::none};
                case AudioTier::loud:
                    return {red, 1.0,  withAlpha(red, 0.6), withAlpha(red, 0.5), 12,
                            24,  true, Text::none};
            }
            break;
        case Kind::streaming:
            return {green, 1.0,       withAlpha(green, 0.25), withAlpha(green, 0.3), 4, 8,
                    true,  Text::live};
        case Kind::finalizing:
            // Tests whether a text is present, not whether it has characters, in step with
            // isExpanded.
            return {blue,
                    1.0,
                    withAlpha(blue, 0.25),
                    withAlpha(blue, 0.3),
                    4,
                    8,
                    false,
                    stage.text ? Text::revealed : Text::none};
        case Kind::error:
            return {orange, 1.0,   withAlpha(orange, 0.3), withAlpha(orange, 0.3), 4,
                    8,      false, Text::revealed};
        case Kind::armed: {
            StageAppearance appearance{red, 0.6, clear, faintBorder, 0, 0, true, Text::none};
            appearance.scale = 0.98;
            return appearance;
        }
        case Kind::listening:
            return {red, std::nullopt, clear, faintBorder, 0, 0, true, Text::none};
        // Being transparent and shrunk, this look makes a blend out of idle fade in while growing
        // from 0.8.
        case Kind::idle: {
            StageAppearance appearance{clear, 0.0, clear, faintBorder, 0, 0, false, Text::none};
            appearance.opacity = 0;
            appearance.scale = 0.8;
            return appearance;
        }
    }
    // Reached only with a kind or tier outside the enumerators.
    return {};
}

// One full swing takes pi seconds, about 3.14.
double listeningDotOpacity(double t) {
    return 0.5 + 0.3 * std::sin(2 * t);
}

namespace {

double mix(double a, double b, double progress) {
    return a + (b - a) * progress;
}

double unit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// A colour fading in or out keeps its hue: a clear end takes the other end's red, green and
// blue, so red never passes through black on its way from clear.
OverlayColor mix(const OverlayColor& a, const OverlayColor& b, double progress) {
    // Halfway from clear to red this gives full red at alpha 0.5. If both ends are clear the hues
    // swap, which is invisible as alpha stays 0.
    const OverlayColor& hueFrom = a.alpha > 0 ? a : b;
    const OverlayColor& hueTo = b.alpha > 0 ? b : a;
    return {unit(mix(hueFrom.red, hueTo.red, progress)),
            unit(mix(hueFrom.green, hueTo.green, progress)),
            unit(mix(hueFrom.blue, hueTo.blue, progress)), unit(mix(a.alpha, b.alpha, progress))};
}

}  // namespace

StageAppearance blendedAppearance(const StageAppearance& from, const StageAppearance& to,
                                  double progress) {
    StageAppearance blended = to;
    blended.dotColor = mix(from.dotColor, to.dotColor, progress);
    // An unresolved opacity counts as 1, so a listening dot drawn at 0.2 would jump to full at the
    // start.
    blended.dotOpacity =
        unit(mix(from.dotOpacity.value_or(1), to.dotOpacity.value_or(1), progress));
    blended.glowColor = mix(from.glowColor, to.glowColor, progress);
    blended.borderColor = mix(from.borderColor, to.borderColor, progress);
    // An overshoot can push a shrinking radius below zero: from 12 to 0 at progress 1.1 gives
    // -1.2, held at 0.
    blended.innerGlowRadius =
        std::max(0.0, mix(from.innerGlowRadius, to.innerGlowRadius, progress));
    blended.outerGlowRadius =
        std::max(0.0, mix(from.outerGlowRadius, to.outerGlowRadius, progress));
    blended.opacity = unit(mix(from.opacity, to.opacity, progress));
    // Left unclamped so that the overshoot shows: from 0.8 to 1 at progress 1.1 gives 1.02.
    blended.scale = mix(from.scale, to.scale, progress);
    return blended;
}

bool isExpanded(const StageState& stage) {
    using Kind = StageState::Kind;
    return stage.kind == Kind::streaming || stage.kind == Kind::error ||
           (stage.kind == Kind::finalizing && stage.text.has_value());
}

bool showsWaveform(const StageState& stage) {
    using Kind = StageState::Kind;
    return stage.kind == Kind::active || stage.kind == Kind::streaming ||
           stage.kind == Kind::armed || stage.kind == Kind::listening;
}

double capsuleWidth(const StageState& stage, double offeredWidth) {
    // Streaming has bars too but needs room for its text, so it goes on to the expanded width, 640
    // of an offered 1280.
    if (showsWaveform(stage) && stage.kind != StageState::Kind::streaming) {
        return CapsuleMetrics::waveformWidth;
    }
    if (isExpanded(stage))
        return offeredWidth * CapsuleMetrics::maxWidthRatio;
    // Left for idle and for finalizing without a text.
    return CapsuleMetrics::minWidth;
}

double topInset(double reservedTopStrip) {
    // The negated test also sends a strip that is negative or not a number to the fixed margin.
    if (!(reservedTopStrip > 0))
        return 28;
    return reservedTopStrip + 4;
}

}  // namespace dictova
