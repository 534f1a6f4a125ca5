// The desktop's wish for less motion, read from stores of the test's own: GNOME's key from
// GSettings' memory backend (set for this test program, so no user setting is read or
// written), KDE's animation speed from a kdeglobals file in a private config folder. The
// overlay and the key caps take their reduced forms when it says so.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <fstream>

#include "support/OffscreenApplication.h"
#include "support/QtEvents.h"
#include "support/TemporaryFolder.h"
#include "ui/common/DesktopMotionSetting.h"
#include "ui/common/ReduceMotion.h"
#include "ui/overlay/InvisibleWindow.h"
#include "ui/overlay/NotchCapsuleView.h"
#include "ui/overlay/PixelCharacterView.h"
#include "ui/settings/sections/HotKeyView.h"

// Qt's `signals` keyword would rename a field of GIO's D-Bus structures.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace dictova::testing {
namespace {

// Before anything asks GIO for its settings backend: GSettings picks it once, on first use,
// and the user's own store (dconf) must never be the one.
const bool privateSettingsStore = [] {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return true;
}();

class DesktopMotion : public ::testing::Test {
  protected:
    void SetUp() override {
        offscreenApplication();
        ASSERT_TRUE(privateSettingsStore);
        ASSERT_EQ(qgetenv("GSETTINGS_BACKEND"), QByteArray("memory"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.path().string()));
        setGnomeAnimations(true);
        ReduceMotion::set(false);
    }
    void TearDown() override {
        if (qgetenv("GSETTINGS_BACKEND") == QByteArray("memory"))
            setGnomeAnimations(true);
        ReduceMotion::set(false);
        qunsetenv("XDG_CONFIG_HOME");
    }

    static void setGnomeAnimations(bool enabled) {
        GSettings* settings = g_settings_new("org.gnome.desktop.interface");
        g_settings_set_boolean(settings, "enable-animations", enabled ? TRUE : FALSE);
        g_settings_sync();
        g_object_unref(settings);
    }

    void writeKdeGlobals(const std::string& factor) {
        std::ofstream(config_.path() / "kdeglobals")
            << "[General]\nColorScheme=BreezeDark\n\n[KDE]\nAnimationDurationFactor=" << factor
            << "\n";
    }

    static OverlayInput loudSpeech() {
        OverlayInput input;
        input.isRecording = true;
        input.meter.averagePower = 0.8;
        input.meter.peakPower = 0.8;
        return input;
    }

    TemporaryFolder config_;
};

TEST_F(DesktopMotion, GnomesSwitchIsFollowedWhileTheProgramRuns) {
    DesktopMotionSetting setting;
    EXPECT_FALSE(ReduceMotion::isOn());
    InvisibleWindow overlay(PixelCharacter::leopardCat);
    EXPECT_FALSE(overlay.reducesMotion());
    HotKeyView caps;
    caps.show();

    setGnomeAnimations(false);
    ASSERT_TRUE(spinUntil([] { return ReduceMotion::isOn(); }));
    EXPECT_TRUE(overlay.reducesMotion());
    // The reduced forms: the capsule lands on its new look at once and the animal stands on
    // its first frame; new key caps are in place at once.
    overlay.setInput(loudSpeech());
    EXPECT_TRUE(overlay.capsule().isPresentationSettled());
    EXPECT_EQ(overlay.capsule().presentedAppearance().opacity, 1);
    EXPECT_EQ(overlay.capsule().characterView().currentFrame(), 0);
    caps.setCaps(hotKeyCaps({Modifier::option, Modifier::shift}, Key::v, true));
    EXPECT_EQ(caps.capPresences(), (std::vector<double>{1, 1, 1}));
    EXPECT_TRUE(caps.isSettled());

    setGnomeAnimations(true);
    ASSERT_TRUE(spinUntil([] { return !ReduceMotion::isOn(); }));
    EXPECT_FALSE(overlay.reducesMotion());
    EXPECT_FALSE(setting.reducesMotion());
}

TEST_F(DesktopMotion, KdesAnimationSpeedOfZeroReducesMotion) {
    writeKdeGlobals("0");
    DesktopMotionSetting setting;
    EXPECT_TRUE(ReduceMotion::isOn());
    writeKdeGlobals("0.5");
    ASSERT_TRUE(spinUntil([] { return !ReduceMotion::isOn(); }));
    writeKdeGlobals("0");
    ASSERT_TRUE(spinUntil([] { return ReduceMotion::isOn(); }));
}

TEST_F(DesktopMotion, NoSettingAnywhereKeepsTheMotion) {
    writeKdeGlobals("not a number");
    DesktopMotionSetting setting;
    EXPECT_FALSE(setting.reducesMotion());
    EXPECT_FALSE(ReduceMotion::isOn());
}

}  // namespace
}  // namespace dictova::testing
