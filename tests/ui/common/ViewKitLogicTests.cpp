// The plain parts of the view kit: the highlight's timing and the Linux wording of texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ui/common/HighlightTimeline.h"
#include "ui/common/LinuxWording.h"

namespace dictova {
namespace {

// Checks two parts of the view kit that need no widget or application. HighlightTimeline is asked
// for its line width at chosen seconds, with no clock involved, and its easing curve is checked on
// its own. linuxWording is given English texts and must return either the Linux form or no value.
// The expected results stand in tables, so a new case is a new row.
TEST(HighlightTimeline, BlinksThreeTimesAndSettlesAtTheNewWidth) {
    const HighlightTimeline on(0.0, 3.0);
    struct Row {
        double seconds;
        double width;
    };
    // Each of the three legs lasts half a second: 0 to 3, back to 0, and up to 3 again. Quarter
    // points give 1.5 because the easing is 0.5 at half a leg. A time before the start, or one
    // that is not a number, gives the starting width; a late time holds the final one.
    const Row rows[] = {
        {-1.0, 0.0}, {0.0, 0.0},
        {0.25, 1.5}, {0.5, 3.0},
        {0.75, 1.5}, {1.0, 0.0},
        {1.25, 1.5}, {1.5, 3.0},
        {10.0, 3.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(on.valueAt(row.seconds), row.width, 1e-6) << "at " << row.seconds << " s";
    }
    // Going off runs the same legs from the other end: 3 to 0 at 0.5 s, 3 again at 1.0 s, then 0
    // for good.
    const HighlightTimeline off(3.0, 0.0);
    EXPECT_NEAR(off.valueAt(0.5), 0.0, 1e-6);
    EXPECT_NEAR(off.valueAt(1.0), 3.0, 1e-6);
    EXPECT_NEAR(off.valueAt(2.0), 0.0, 1e-6);
}

TEST(HighlightTimeline, EasesInAndOut) {
    EXPECT_NEAR(HighlightTimeline::easeInOut(0.0), 0.0, 1e-9);
    EXPECT_NEAR(HighlightTimeline::easeInOut(1.0), 1.0, 1e-9);
    EXPECT_NEAR(HighlightTimeline::easeInOut(0.5), 0.5, 1e-6);
    // Slow at both ends, symmetric around the middle.
    EXPECT_LT(HighlightTimeline::easeInOut(0.1), 0.05);
    EXPECT_NEAR(HighlightTimeline::easeInOut(0.2) + HighlightTimeline::easeInOut(0.8), 1.0, 1e-6);
    // The curve may stand still between two hundredths but must not fall, or a leg would flicker
    // backwards.
    double previous = 0.0;
    for (int step = 1; step <= 100; ++step) {
        const double value = HighlightTimeline::easeInOut(step / 100.0);
        EXPECT_GE(value, previous);
        previous = value;
    }
}

TEST(LinuxWording, NamesTheLinuxComponents) {
    struct Row {
        const char* english;
        // No value means the text has no Linux form, which differs from an empty wording; the
        // empty text itself also gives no value.
        std::optional<std::string> linux;
    };
    const Row rows[] = {
        {"Show in Finder", "Show in File Manager"},
        {"Keychain Access", "Keyring Access"},
        {"Dictova securely stores your API key in macOS Keychain. You may see a system password "
         "prompt — this is normal and keeps your credentials safe.",
         "Dictova securely stores your API key in the system keyring. You may see a system "
         "password prompt — this is normal and keeps your credentials safe."},
        {"OpenAI API key is stored securely in Keychain.",
         "OpenAI API key is stored securely in the keyring."},
        {"Show Dock Icon", "Show in Taskbar"},
        {"Turn on Apple Intelligence in System Settings.",
         "Turn on Apple Intelligence in system settings."},
        {"System Settings", "System settings"},
        {"Apple Speech Recognition", "System speech recogniser"},
        {"Apple Speech (advanced model)", "System speech recogniser (advanced model)"},
        {"Apple Dictation (compatibility)", "System dictation (compatibility)"},
        {"Download", std::nullopt},
        {"", std::nullopt},
        {"No data leaves your Mac.", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(linuxWording(row.english), row.linux) << row.english;
    }
}

}  // namespace
}  // namespace dictova
