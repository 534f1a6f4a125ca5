#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/hotkey/HotKey.h"
#include "core/hotkey/HotKeyProcessor.h"

namespace dictova {

// A modifier-only hotkey is observed, not grabbed, so the focused application sees its press and
// its release. Many applications take a lone tap of Alt for "activate the menu bar" (Firefox,
// LibreOffice, GTK 2 and Electron programs) and GNOME a lone Super for its overview; the text the
// dictation pastes afterwards then lands in a menu. So every press that the dictation consumes
// while its modifier is still down gets one synthetic tap of a harmless key in between, and the
// application sees a chord instead of a lone tap. A press that starts nothing (a short tap, which
// the recording decision discards) keeps its ordinary meaning.
struct MaskTapRequest {
    // The hotkey's modifiers: the tap goes out only while a key of one of their kinds is held.
    Modifiers modifiers;
    // Zero: at once. Otherwise the tap waits this long, then asks `stillDue`.
    std::chrono::nanoseconds delay{0};
    // Asked on the main thread once the delay is over: the press still counts as consumed.
    // Absent: always.
    std::function<bool()> stillDue;
};

// The mask tap that one step of `processor` calls for, if any. `before` is the processor's
// state before the step, `event` the key event it was given and `output` what it answered.
//
// - A press that starts a recording is consumed only once it has been held past the hold
//   threshold (shorter recordings are discarded): the tap waits that long and is dropped when
//   the press was released, interrupted or cancelled meanwhile.
// - The press that stops a locked recording is consumed at once.
// - Escape that cancels while the hotkey is held: at once, unless the held press got its tap
//   already.
// - Releases (the taps of a double-tap lock among them), discards and hotkeys with a key (their
//   chord is grabbed and swallowed) get none.
std::optional<MaskTapRequest> maskTapAfterStep(
    const std::shared_ptr<const HotKeyProcessor>& processor, const HotKeyProcessor::State& before,
    const KeyEvent& event, std::optional<HotKeyProcessor::Output> output);

}  // namespace dictova
