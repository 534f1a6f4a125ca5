// The key caps, the hotkey section and the paste-last shortcut row.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/hotkey/Key.h"
#include "core/json/Json.h"
#include "core/records/UILanguage.h"
#include "support/OffscreenApplication.h"
#include "support/ScopedReduceMotion.h"
#include "ui/common/Localization.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/sections/ClickArea.h"
#include "ui/settings/sections/HotKeySectionView.h"
#include "ui/settings/sections/KeyView.h"
#include "ui/settings/sections/PasteLastTranscriptHotkeyRow.h"
#include "ui/settings/sections/SettingsHost.h"

namespace dictova::testing {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using Action = SettingsFeature::Action;

// Reduces a caps model to its labels in drawing order, so a table case can be compared with a
// plain list of strings. Tooltips and the state flags are dropped here and have to be checked on
// the model itself.
std::vector<std::string> texts(const HotKeyCaps& caps) {
    std::vector<std::string> result;
    for (const auto& cap : caps.caps) {
        result.push_back(cap.text);
    }
    return result;
}

// Runs the pure function hotKeyCaps over a table, with no widget and no application. Each row
// gives the modifiers, the key and the recording flag, then the labels and the two flags expected
// from them.
TEST(KeyCaps, CapsForEveryKindOfShortcut) {
    const Modifier optionLeft{Kind::option, Side::left};
    const Modifier optionRight{Kind::option, Side::right};
    struct Case {
        const char* name;
        Modifiers modifiers;
        std::optional<Key> key;
        bool active;
        std::vector<std::string> caps;
        // True when there is neither a modifier nor a key, recording or not. The placeholder needs
        // the recording flag as well, which is why the first two rows differ only in `active` and
        // `placeholder`.
        bool empty;
        bool placeholder;
    };
    // Command, option, shift and control together fold into the single "✦", and Fn gets no cap
    // beside that sign. Short of those four, each modifier has its own cap, and the same kind held
    // on both sides counts as two. The order comes from the kind and not from the input: fn,
    // shift, command with V reads Super, Shift, Fn, V, the key last.
    const std::vector<Case> cases = {
        {"nothing, idle", {}, std::nullopt, false, {}, true, false},
        {"nothing, recording", {}, std::nullopt, true, {}, true, true},
        {"four modifiers and K",
         {Modifier::command, Modifier::option, Modifier::shift, Modifier::control},
         Key::k,
         false,
         {"✦", "K"},
         false,
         false},
        {"four modifiers and fn",
         {Modifier::command, Modifier::option, Modifier::shift, Modifier::control, Modifier::fn},
         std::nullopt,
         false,
         {"✦"},
         false,
         false},
        {"option on both sides",
         {optionLeft, optionRight},
         std::nullopt,
         false,
         {"Alt", "Alt"},
         false,
         false},
        {"modifiers in kind order",
         {Modifier::fn, Modifier::shift, Modifier::command},
         Key::v,
         false,
         {"Super", "Shift", "Fn", "V"},
         false,
         false},
        {"modifiers while recording hide the placeholder",
         {Modifier::control},
         std::nullopt,
         true,
         {"Ctrl"},
         false,
         false},
        {"space", {}, Key::space, false, {"␣"}, false, false},
        {"escape", {}, Key::escape, false, {"⎋"}, false, false},
        {"digit one", {}, Key::one, false, {"1"}, false, false},
        {"return", {}, Key::return_, false, {"RETURN"}, false, false},
    };
    for (const Case& c : cases) {
        // The table shares one set of expectations, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(c.name);
        const HotKeyCaps caps = hotKeyCaps(c.modifiers, c.key, c.active);
        EXPECT_EQ(texts(caps), c.caps);
        EXPECT_EQ(caps.isEmpty, c.empty);
        EXPECT_EQ(caps.showsPlaceholder, c.placeholder);
        EXPECT_EQ(caps.isActive, c.active);
    }
}

TEST(KeyCaps, ModifierCapsNameTheLinuxKeyInTheirTooltip) {
    const HotKeyCaps caps =
        hotKeyCaps({Modifier::command, Modifier::option, Modifier::control}, Key::a, false);
    // Fatal on purpose: the lines below index up to caps[3], and a shorter list would be read out
    // of bounds. The fourth cap is the key A, whose tooltip stays empty because its label already
    // names it.
    ASSERT_EQ(caps.caps.size(), 4u);
    EXPECT_EQ(caps.caps[0].tooltip, "Super");
    EXPECT_EQ(caps.caps[1].tooltip, "Alt");
    EXPECT_EQ(caps.caps[2].tooltip, "Ctrl");
    EXPECT_EQ(caps.caps[3].tooltip, "");
    // The four together: one sign, whose tooltip names them all.
    const HotKeyCaps four = hotKeyCaps(
        {Modifier::command, Modifier::option, Modifier::shift, Modifier::control}, Key::a, false);
    // Two caps, not five: the folded sign and the A.
    ASSERT_EQ(four.caps.size(), 2u);
    EXPECT_EQ(four.caps[0].tooltip, "Super + Alt + Shift + Ctrl");
}

// The view is not shown here and its clock is not advanced, yet the second setCaps must take the
// placeholder away at once. On a visible view with motion it would still count as shown while it
// fades.
TEST(KeyCaps, ViewDrawsTheCapsAndThePlaceholder) {
    offscreenApplication();
    HotKeyView view;
    view.setCaps(hotKeyCaps({}, std::nullopt, true));
    EXPECT_TRUE(view.capTexts().empty());
    EXPECT_TRUE(view.isPlaceholderShown());
    view.setCaps(hotKeyCaps({Modifier::option, Modifier::shift}, Key::v, false));
    EXPECT_EQ(view.capTexts(), (std::vector<QString>{"Alt", "Shift", "V"}));
    EXPECT_FALSE(view.isPlaceholderShown());
}

// A change of the shortcut springs (response 0.3 s, damping 0.7): caps that were shown stay,
// new ones come in, the frame's tint follows the recording state and the placeholder comes
// into view. Under reduced motion everything is in place at once.
TEST(KeyCaps, NewCapsThePlaceholderAndTheTintComeInWithTheirSpring) {
    // Qt needs its application object before the first widget is constructed, so this comes ahead
    // of the view.
    offscreenApplication();
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        // Set before the view exists and held for one pass of the loop, so that the first change
        // already runs under the chosen setting.
        ScopedReduceMotion motion(reduce);
        HotKeyView view;
        // Given before show(), so Alt is the resting state from which the next call makes a
        // change. That is why it counts as fully present, at 1, as soon as Shift and V arrive.
        view.setCaps(hotKeyCaps({Modifier::option}, std::nullopt, false));
        view.show();
        view.setCaps(hotKeyCaps({Modifier::option, Modifier::shift}, Key::v, false));
        if (reduce) {
            EXPECT_EQ(view.capPresences(), (std::vector<double>{1, 1, 1}));
        } else {
            // Read before the clock moves: the kept Alt is at 1, while Shift and V start at
            // exactly 0. Time passes for the springs through advance(), in seconds, so the
            // readings that follow do not depend on the speed of the machine.
            EXPECT_EQ(view.capPresences(), (std::vector<double>{1, 0, 0}));
            view.advance(0.1);
            const auto moving = view.capPresences();
            EXPECT_GT(moving[1], 0.3);
            EXPECT_LT(moving[1], 1);
            // Two seconds is far longer than the spring needs. The comparison with 1 is exact, so
            // a settled spring has to land on its target and not merely come close to it.
            view.advance(2);
            EXPECT_EQ(view.capPresences(), (std::vector<double>{1, 1, 1}));
        }

        // The placeholder counts as shown from the moment of the change, even where its presence
        // is still 0. Being shown and being fully faded in are separate readings.
        view.setCaps(hotKeyCaps({}, std::nullopt, true));
        EXPECT_TRUE(view.isPlaceholderShown());
        if (!reduce) {
            EXPECT_EQ(view.placeholderPresence(), 0);
            EXPECT_EQ(view.tint(), 0);
            double largestTint = 0;
            // Forty steps of 0.02 s cover 0.8 s. A single long advance would jump over the peak:
            // by the usual formula for an underdamped spring, response 0.3 and damping 0.7
            // overshoot by about 4.6 percent roughly 0.21 s in, so the largest tint has to be
            // collected step by step.
            for (int frame = 0; frame < 40; ++frame) {
                view.advance(0.02);
                largestTint = std::max(largestTint, view.tint());
            }
            EXPECT_GT(largestTint, 1) << "the spring swings a little past full";
        }
        // Runs in both passes. With motion it lets the swing die down, and under reduced motion it
        // confirms that more time changes nothing that was already in place.
        view.advance(2);
        EXPECT_TRUE(view.isSettled());
        EXPECT_EQ(view.placeholderPresence(), 1);
        EXPECT_EQ(view.tint(), 1);
    }
}

// Labels of the caps on their way out, in the order the view keeps them. These are separate from
// capTexts(), which lists only the caps of the current shortcut.
std::vector<QString> leavingTexts(const HotKeyView& view) {
    std::vector<QString> result;
    for (const KeyView* cap : view.leavingCaps()) {
        result.push_back(cap->text());
    }
    return result;
}

// Searches the whole widget tree below the view and returns the first cap with this label. Leaving
// caps are children too, so the label should not belong to one of them: the caller asks for Alt
// and V while Fn and K are leaving. A miss records a failure and returns null.
const KeyView* capNamed(const HotKeyView& view, const QString& text) {
    for (const QWidget* child : view.findChildren<QWidget*>()) {
        if (const auto* cap = dynamic_cast<const KeyView*>(child); cap && cap->text() == text) {
            return cap;
        }
    }
    ADD_FAILURE() << "no cap " << text.toStdString();
    return nullptr;
}

// A widget without an effect, or with an effect of another kind, reads as radius 0. "In focus"
// therefore needs no blur object to be present.
double blurRadius(const QWidget& widget) {
    const auto* blur = dynamic_cast<const QGraphicsBlurEffect*>(widget.graphicsEffect());
    return blur == nullptr ? 0 : blur->blurRadius();
}

// The exit half of the blur-replace: the caps a change takes away leave on the same spring as
// the new ones come in, so at every moment the old cap has exactly as far to go as the new one
// has come; a modifier's cap goes out of focus and shrinks as it fades, the key's cap only
// fades. Once the spring has settled they are gone. Under reduced motion there is no
// transition at all: the old caps are gone and the new ones there at once.
TEST(KeyCaps, ReplacedCapsLeaveOnTheSpringTheNewOnesComeInWith) {
    offscreenApplication();
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ScopedReduceMotion motion(reduce);
        HotKeyView view;
        // Caps of one width, so that the new ones stand exactly where the old ones stood.
        view.setCaps(hotKeyCaps({Modifier::fn}, Key::k, false));
        // The view must be visible before the change, so that Fn and K have been on screen and
        // have something to leave from.
        view.show();
        view.setCaps(hotKeyCaps({Modifier::option}, Key::v, false));
        EXPECT_EQ(view.capTexts(), (std::vector<QString>{"Alt", "V"}));
        if (reduce) {
            EXPECT_TRUE(view.leavingCaps().empty());
            EXPECT_EQ(view.capPresences(), (std::vector<double>{1, 1}));
            EXPECT_TRUE(view.isSettled());
            // Nothing is left to step through without a transition, and the indexing of leaving
            // caps below would have nothing to index.
            continue;
        }
        // Fatal, because both entries are used by index from here on. Fn is the modifier's cap and
        // K the key's cap, and the two are expected to leave differently.
        ASSERT_EQ(leavingTexts(view), (std::vector<QString>{"Fn", "K"}));
        const std::vector<const KeyView*> before = view.leavingCaps();
        // The view owns these caps and deletes them during the test. A QPointer turns null when
        // its widget is destroyed, so the end of the test can ask whether they are gone, which the
        // raw pointers in `before` could not answer.
        const std::vector<QPointer<const KeyView>> leaving(before.begin(), before.end());
        EXPECT_EQ(leaving[0]->presence(), 1);
        // Each new cap comes in where the old one goes out, from the first frame.
        EXPECT_EQ(capNamed(view, "Alt")->pos(), leaving[0]->pos());
        EXPECT_EQ(capNamed(view, "V")->pos(), leaving[1]->pos());
        // Guards the loop against passing without proof. If the caps jumped from full to gone, the
        // loop would break early with no failed check, so at least one frame must catch the
        // modifier's cap between 0.2 and 0.8.
        bool sawBothHalfway = false;
        for (int frame = 1; frame <= 15; ++frame) {
            SCOPED_TRACE(frame);
            view.advance(0.02);
            // Checked before the pointers are followed: once the view has let the caps go, they
            // may have been destroyed.
            if (view.leavingCaps().empty()) {
                break;
            }
            const auto coming = view.capPresences();
            for (std::size_t i = 0; i < leaving.size(); ++i) {
                // The two presences add up to 1 in the same frame: with Alt at 0.3, Fn must stand
                // at 0.7. Two springs started at different moments or with different settings
                // would drift apart here.
                EXPECT_NEAR(leaving[i]->presence(), 1 - coming[i], 1e-9);
            }
            // The radius grows from 0 to 8 as the cap fades: at presence 0.75 it is 2, at 0.25 it
            // is 6.
            EXPECT_NEAR(blurRadius(*leaving[0]), (1 - leaving[0]->presence()) * 8, 1e-9);
            EXPECT_EQ(blurRadius(*leaving[1]), 0) << "the key's cap only fades";
            sawBothHalfway =
                sawBothHalfway || (leaving[0]->presence() > 0.2 && leaving[0]->presence() < 0.8);
        }
        EXPECT_TRUE(sawBothHalfway);
        view.advance(2);
        EXPECT_TRUE(view.leavingCaps().empty());
        EXPECT_TRUE(view.isSettled());
        // Leaving the view's list and being destroyed are two steps. Deferred deletions wait for
        // an event loop, and none runs here, so they are delivered by hand before the pointers are
        // expected to be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(leaving[0].isNull() && leaving[1].isNull()) << "the old caps are gone";
    }
}

// The placeholder leaves as it came: it fades and goes out of focus, and is hidden once gone.
// A cap or the placeholder that is called back while still leaving turns round where it is
// instead of starting again from nothing beside a second copy of itself.
TEST(KeyCaps, ThePlaceholderLeavesBlurredAndALeavingCapCanTurnRound) {
    offscreenApplication();
    ScopedReduceMotion motion(false);
    HotKeyView view;
    view.show();
    view.setCaps(hotKeyCaps({}, std::nullopt, true));
    // Brings the placeholder fully in first, so the fade measured below starts from 1.
    view.advance(2);
    ASSERT_EQ(view.placeholderPresence(), 1);

    // Still recording, but one modifier has been collected, which is enough to send the
    // placeholder out and bring Shift in.
    view.setCaps(hotKeyCaps({Modifier::shift}, std::nullopt, true));
    EXPECT_TRUE(view.isPlaceholderShown()) << "still fading";
    view.advance(0.1);
    const double fading = view.placeholderPresence();
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 0.7);
    // The placeholder is reached as the view's QLabel child, since the view offers its presence
    // but not the widget.
    EXPECT_GT(blurRadius(*view.findChild<QLabel*>()), 2);
    // Back to nothing collected while both are in mid-change. No time passes between the two
    // readings, so the placeholder's presence must be the very value it had, and Shift now joins
    // the leaving caps.
    view.setCaps(hotKeyCaps({}, std::nullopt, true));
    EXPECT_DOUBLE_EQ(view.placeholderPresence(), fading) << "it turns round where it is";
    ASSERT_EQ(leavingTexts(view), std::vector<QString>{"Shift"});
    const double shiftLeft = view.leavingCaps()[0]->presence();

    // The same turn for a cap. If Shift had come in to 0.7 before it was sent away, it must resume
    // at 0.7; a fresh cap would start at 0 and leave the old one fading beside it.
    view.setCaps(hotKeyCaps({Modifier::shift}, std::nullopt, true));
    EXPECT_TRUE(view.leavingCaps().empty()) << "the leaving Shift came back";
    ASSERT_EQ(view.capPresences().size(), 1u);
    EXPECT_DOUBLE_EQ(view.capPresences()[0], shiftLeft);
    view.advance(2);
    EXPECT_EQ(view.capPresences(), std::vector<double>{1});
    EXPECT_FALSE(view.isPlaceholderShown());
    // The blur has to be cleared along with the fade, or the label would still be out of focus the
    // next time it is needed.
    EXPECT_EQ(blurRadius(*view.findChild<QLabel*>()), 0);

    // The desktop asking for less motion mid-change ends the change at once.
    view.setCaps(hotKeyCaps({Modifier::control}, Key::k, false));
    // Short enough that the replaced Shift is still leaving, which the next line makes sure of;
    // otherwise there would be no change to cut short.
    view.advance(0.05);
    ASSERT_FALSE(view.leavingCaps().empty());
    // No advance() follows, so the view has to finish the change in response to the setting itself
    // and not on its next frame.
    ReduceMotion::set(true);
    EXPECT_TRUE(view.leavingCaps().empty());
    EXPECT_EQ(view.capPresences(), (std::vector<double>{1, 1}));
    EXPECT_TRUE(view.isSettled());
}

// Frames of two blur-replaces every 25 ms, written for a person to look at: Ctrl+K becoming
// Alt+V, and the placeholder giving way to the first modifier pressed while recording.
TEST(KeyCapsScreenshots, BlurReplaceFrameByFrame) {
    offscreenApplication();
    ScopedReduceMotion motion(false);
    const std::filesystem::path folder =
        std::filesystem::path(DICTOVA_SCREENSHOT_DIR) / "keycaps-blur-replace";
    // Creates missing parents too and accepts a folder that is already there, so repeated runs
    // write over the same files.
    std::filesystem::create_directories(folder);
    struct Change {
        const char* name;
        HotKeyCaps from;
        HotKeyCaps to;
    };
    const std::vector<Change> changes = {
        {"keys", hotKeyCaps({Modifier::control}, Key::k, false),
         hotKeyCaps({Modifier::option}, Key::v, false)},
        {"placeholder", hotKeyCaps({}, std::nullopt, true),
         hotKeyCaps({Modifier::control}, std::nullopt, true)},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        HotKeyView view;
        view.resize(260, 72);
        view.setCaps(change.from);
        view.show();
        // Frame 0 is the state before the change, frame 1 the moment of the change at 0 ms, and
        // each later frame comes 25 ms after the one before. Frame 12 is therefore at 11 × 25 =
        // 275 ms.
        for (int frame = 0; frame <= 12; ++frame) {
            if (frame == 1) {
                view.setCaps(change.to);
            } else if (frame > 1) {
                view.advance(0.025);
            }
            char name[64];
            // The time is padded to three digits so that the files sort in playing order:
            // "keys-000ms.png", "keys-025ms.png", up to "keys-275ms.png".
            std::snprintf(name, sizeof name, "%s-%03dms.png", change.name,
                          std::max(0, frame - 1) * 25);
            const auto file = folder / (frame == 0 ? std::string(change.name) + "-before.png"
                                                   : std::string(name));
            ASSERT_TRUE(view.grab().save(QString::fromStdString(file.string())));
        }
        view.advance(2);
        EXPECT_TRUE(view.isSettled());
    }
}

// Every cap shows its key's whole name at the caps' size, in every interface language: the
// modifiers as the desktop of that language names them ("Umschalt", "Strg", "Maj", "Mayús")
// and every key of the keyboard ("RETURN", "PAGEDOWN", "KEYPADMULTIPLY"). The cap grows to
// its name, in a row of caps as on its own.
TEST(KeyCaps, EveryCapShowsItsWholeNameInEveryLanguage) {
    offscreenApplication();
    // Holds for a cap that was not shortened: the full text, at the full bold title size, with
    // room for it. The widget's width includes a shadow margin on either side, which is taken off
    // before comparing with the text's width.
    const auto expectWhole = [](const KeyView& cap) {
        SCOPED_TRACE(cap.text().toStdString());
        QFont titleBold = ViewKitStyle::titleFont();
        titleBold.setBold(true);
        const KeyView::FittedText shown = cap.shownText();
        EXPECT_EQ(shown.text, cap.text());
        EXPECT_EQ(shown.font.pointSizeF(), titleBold.pointSizeF());
        EXPECT_GE(cap.width() - 2 * KeyView::shadowMargin,
                  QFontMetrics(shown.font).horizontalAdvance(shown.text));
    };
    const std::vector<Modifier::Kind> kinds{Kind::command, Kind::option, Kind::shift, Kind::control,
                                            Kind::fn};
    for (const UILanguage language : UILanguages::allCases) {
        const std::string code(rawValue(language));
        SCOPED_TRACE(code);
        // Has to come before the names are collected and the caps are built: linuxKeyName is given
        // only the kind and takes its wording from the language in force.
        Localization::apply(code);
        std::vector<std::string> names;
        for (const Kind kind : kinds) {
            names.push_back(linuxKeyName(kind));
        }
        for (const Key key : allKeys()) {
            names.push_back(keyDisplayName(key));
        }
        for (const std::string& name : names) {
            const KeyView cap(QString::fromStdString(name));
            expectWhole(cap);
            // The cap sets a tooltip by itself only when it had to shorten its name, so an empty
            // one is a second sign that the name fitted.
            EXPECT_EQ(cap.toolTip(), QString()) << name << ": nothing shortened to name whole";
        }
        // The paste shortcut's row as Settings shows it.
        HotKeyView row;
        // Without command these three modifiers do not fold into one sign, so the row has three
        // modifier caps and the V.
        row.setCaps(
            hotKeyCaps({Modifier::option, Modifier::shift, Modifier::control}, Key::v, false));
        row.show();
        // Counted because the loop alone would pass on a row in which no cap was found.
        int caps = 0;
        for (const QWidget* child : row.findChildren<QWidget*>()) {
            if (const auto* cap = dynamic_cast<const KeyView*>(child)) {
                expectWhole(*cap);
                ++caps;
            }
        }
        EXPECT_EQ(caps, 4);
    }
    // The language is shared by the whole process, and other tests here compare with English texts
    // such as "Shift" and "Ignore below 0.2s".
    Localization::apply("en");
}

// Only a name wider than the widest cap is shortened: drawn smaller, then cut with "…", its
// whole in the tooltip, which goes again with a name that fits. A tooltip the cap was given
// stays.
TEST(KeyCaps, ANameWiderThanTheWidestCapIsShortenedWithItsWholeInTheTooltip) {
    offscreenApplication();
    const QString endless = QStringLiteral("PRINTSCREENSYSRQSCROLLLOCKPAUSEBREAK");
    KeyView cap(endless);
    // The limit applies to the visible cap; the widget is wider by its two shadow margins.
    EXPECT_EQ(cap.width(), KeyView::maximumWidth + 2 * KeyView::shadowMargin);
    const KeyView::FittedText shown = cap.shownText();
    EXPECT_TRUE(shown.text.endsWith(QChar(0x2026))) << shown.text.toStdString();
    EXPECT_DOUBLE_EQ(shown.font.pointSizeF(), KeyView::smallestPointSize);
    // The text must also keep its inset from both edges of the cap, so the room for it is less
    // than the maximum width.
    EXPECT_LE(QFontMetrics(shown.font).horizontalAdvance(shown.text),
              KeyView::maximumWidth - 2 * KeyView::textInset);
    EXPECT_EQ(cap.toolTip(), endless);

    // The width follows the text down again as well as up: a single letter returns the cap to its
    // basic size.
    cap.setText(QStringLiteral("K"));
    EXPECT_EQ(cap.width(), KeyView::size + 2 * KeyView::shadowMargin);
    EXPECT_EQ(cap.toolTip(), QString());

    cap.setToolTip(QStringLiteral("Super"));
    // The long name takes the place of the tooltip given just before. When a fitting name follows,
    // the tooltip becomes empty; the earlier "Super" is not brought back.
    cap.setText(endless);
    cap.setText(QStringLiteral("Super"));
    EXPECT_EQ(cap.toolTip(), QString()) << "the tooltip naming the long name goes with it";
    // The counterpart: here the tooltip happens to equal the cap's text, but the cap was never
    // shortened. Comparing tooltip and text would mistake it for the cap's own and clear it.
    KeyView modifier(QStringLiteral("Super"));
    modifier.setToolTip(QStringLiteral("Super"));
    modifier.setText(QStringLiteral("Alt"));
    EXPECT_EQ(modifier.toolTip(), QStringLiteral("Super")) << "a tooltip of its own stays";
}

class HotkeySection : public SettingsHostTest {
  protected:
    // Computed anew from the store's state at each call, so a test can change settings and read
    // the result without building a view.
    HotKeySectionModel model() { return presentHotKeySection(state()); }
};

TEST_F(HotkeySection, SideRowsAndTimingFollowTheStoredHotkey) {
    const Modifier controlRight{Kind::control, Side::right};
    const Modifier optionLeft{Kind::option, Side::left};
    const Modifier optionRight{Kind::option, Side::right};
    const Modifier commandLeft{Kind::command, Side::left};
    struct Case {
        const char* name;
        std::optional<Key> key;
        std::vector<Modifier> modifiers;
        bool sideControls;
        std::vector<HotKeySectionModel::SideRow> rows;
        bool doubleTap;
        bool minimumKeyTime;
    };
    // Side controls need a hotkey made of modifiers alone. Each kind gets one row, with fn left
    // out, so fn alone shows the controls without a row, and option on both sides yields one row
    // that reads left. The timing control depends on the key only: with a key it is the double-tap
    // toggle, without one the minimum time, even when there are no modifiers.
    const std::vector<Case> cases = {
        {"the default option alone",
         std::nullopt,
         {Modifier::option},
         true,
         {{Kind::option, Side::either}},
         false,
         true},
        {"fn alone has no side row", std::nullopt, {Modifier::fn}, true, {}, false, true},
        {"fn among others gets no row",
         std::nullopt,
         {Modifier::fn, controlRight},
         true,
         {{Kind::control, Side::right}},
         false,
         true},
        {"option on both sides is one row",
         std::nullopt,
         {optionLeft, optionRight},
         true,
         {{Kind::option, Side::left}},
         false,
         true},
        {"a key hotkey with sided modifiers", Key::k, {commandLeft}, false, {}, true, false},
        {"no key and no modifier", std::nullopt, {}, false, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HotKey hotkey{c.key, Modifiers(c.modifiers)};
        setSettings([&](DictovaSettings& s) { s.hotkey = hotkey; });
        const auto shown = model();
        EXPECT_EQ(shown.showsSideControls, c.sideControls);
        EXPECT_EQ(shown.sideRows, c.rows);
        EXPECT_EQ(shown.showsDoubleTapToggle, c.doubleTap);
        EXPECT_EQ(shown.showsMinimumKeyTime, c.minimumKeyTime);
    }
}

// Stored Command+K and collected Shift are chosen to disagree. The caps must follow what is being
// pressed, while the timing control still follows the stored K; judged by Shift alone, it would be
// the minimum time.
TEST_F(HotkeySection, RecordingShowsTheCollectedModifiersAndKeepsTheStoredTiming) {
    setSettings([](DictovaSettings& s) { s.hotkey = {Key::k, {Modifier::command}}; });
    change([](SettingsFeature::State& s) {
        s.isSettingHotKey.set(true);
        s.currentModifiers = {Modifier::shift};
    });
    const auto shown = model();
    EXPECT_EQ(texts(shown.caps), std::vector<std::string>{"Shift"});
    EXPECT_TRUE(shown.caps.isActive);
    EXPECT_FALSE(shown.showsSideControls);
    EXPECT_TRUE(shown.showsDoubleTapToggle);
}

TEST_F(HotkeySection, ClickStartsTheCaptureAndSidesAreAskedFor) {
    HotKeySectionView view(store);
    view.resize(480, 300);
    view.show();
    settle();
    EXPECT_EQ(view.keyCaps().capTexts(), std::vector<QString>{"Alt"});
    // isVisibleTo asks whether the control would be seen with the view on screen, so it tests the
    // section's own hiding. The default hotkey is option alone, hence the slider and not the
    // toggle.
    EXPECT_TRUE(view.minimumKeyTimeSlider().isVisibleTo(&view));
    EXPECT_FALSE(view.doubleTapToggle().isVisibleTo(&view));
    EXPECT_EQ(view.minimumKeyTimeText().text(), "Ignore below 0.2s");

    QTest::mouseClick(&view.recorder(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    // takeSent hands over what was sent since it was last called, so the check after the side
    // picker sees that action alone.
    EXPECT_EQ(takeSent(), std::vector<Action>{SettingsFeature::StartSettingHotKey{}});
    EXPECT_TRUE(view.keyCaps().isPlaceholderShown());
    EXPECT_TRUE(view.sideControls().isHidden());

    // Ends the recording through the state, with no key pressed, so the stored option hotkey and
    // its side row come back unchanged.
    change([](SettingsFeature::State& s) { s.isSettingHotKey.set(false); });
    ASSERT_EQ(view.sideControls().pickers().size(), 1u);
    SegmentedPicker& picker = *view.sideControls().pickers()[0];
    EXPECT_EQ(picker.selection(), QString("either"));
    EXPECT_EQ(view.sideControls().captions()[0]->text(), "Alt");
    // The second segment is "left". The click must travel the whole way round: an action from the
    // view, the stored modifier changed from either side to left, and the picker showing the
    // stored value.
    picker.buttons()[1]->click();
    settle();
    EXPECT_EQ(takeSent(),
              (std::vector<Action>{SettingsFeature::SetModifierSide{Kind::option, Side::left}}));
    EXPECT_EQ(settings().hotkey.modifiers, (Modifiers{{Kind::option, Side::left}}));
    EXPECT_EQ(view.sideControls().pickers()[0]->selection(), QString("left"));
    // The screen says "Alt"; the settings file keeps the key's stored name.
    EXPECT_EQ(json::dump(json::write(settings().hotkey)),
              R"({"modifiers":{"modifiers":[{"kind":"option","side":"left"}]}})");
}

TEST_F(HotkeySection, TimingControlsWriteThroughTheBinding) {
    HotKeySectionView view(store);
    view.show();
    settle();
    // triggerAction moves the slider as a keyboard or wheel step would, so its ordinary change
    // signals fire. From the minimum, one single step is 0.1 s.
    view.minimumKeyTimeSlider().triggerAction(QAbstractSlider::SliderToMinimum);
    settle();
    EXPECT_EQ(settings().minimumKeyTime, 0.0);
    EXPECT_EQ(view.minimumKeyTimeText().text(), "Ignore below 0.0s");
    view.minimumKeyTimeSlider().triggerAction(QAbstractSlider::SliderSingleStepAdd);
    settle();
    EXPECT_DOUBLE_EQ(settings().minimumKeyTime, 0.1);

    // A hotkey with a key swaps the slider for the toggle. The toggle must be visible before the
    // click, which is why that check is fatal.
    setSettings([](DictovaSettings& s) { s.hotkey = {Key::space, {Modifier::control}}; });
    ASSERT_TRUE(view.doubleTapToggle().isVisibleTo(&view));
    view.doubleTapToggle().click();
    settle();
    EXPECT_TRUE(settings().useDoubleTapOnly);
    // Only the latest action is compared, since the slider moves above have already sent theirs.
    EXPECT_EQ(described().back(), "binding(dictovaSettings.useDoubleTapOnly: true)");
}

// A step is a tenth of a second, so 0.2 gives 2. The slider ends at 20, so 5.0 s, which would be
// 50, is held there, and a negative time is held at 0. NaN and infinity also give 0, infinity not
// the top step; converting such values straight to an integer would be undefined in C++.
TEST(HotkeySectionValues, MinimumKeyTimeLabelAndSliderStep) {
    EXPECT_EQ(minimumKeyTimeLabel(0.2), "Ignore below 0.2s");
    EXPECT_EQ(minimumKeyTimeLabel(1.5), "Ignore below 1.5s");
    EXPECT_EQ(minimumKeyTimeStep(0.2), 2);
    EXPECT_EQ(minimumKeyTimeStep(5.0), 20);
    EXPECT_EQ(minimumKeyTimeStep(-1.0), 0);
    EXPECT_EQ(minimumKeyTimeStep(std::nan("")), 0);
    EXPECT_EQ(minimumKeyTimeStep(std::numeric_limits<double>::infinity()), 0);
}

class PasteLastRow : public SettingsHostTest {};

TEST_F(PasteLastRow, StatesOfTheRow) {
    struct Case {
        const char* name;
        std::optional<HotKey> stored;
        bool recording;
        Modifiers collected;
        std::vector<std::string> caps;
        bool notSet;
        bool hint;
        bool clear;
    };
    // Recording decides most of the row: it shows the hint, hides the clear button and the "not
    // set" text, and takes the caps from the collected modifiers alone, so the V of the stored
    // shortcut disappears. At rest the clear button and the "not set" text exclude each other,
    // depending on whether a shortcut is stored.
    const std::vector<Case> cases = {
        {"the default shortcut",
         defaultPasteLastTranscriptHotkey(),
         false,
         {},
         {"Alt", "Shift", "V"},
         false,
         false,
         true},
        {"no shortcut", std::nullopt, false, {}, {}, true, false, false},
        {"recording over a stored shortcut shows no key",
         defaultPasteLastTranscriptHotkey(),
         true,
         {Modifier::control},
         {"Ctrl"},
         false,
         true,
         false},
        {"recording with nothing collected", std::nullopt, true, {}, {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings([&](DictovaSettings& s) { s.pasteLastTranscriptHotkey = c.stored; });
        // The cases share one store, so each pass writes the recording flag and the collected
        // modifiers anew. Otherwise the Ctrl of the third case would still be there in the fourth,
        // which expects nothing collected.
        change([&](SettingsFeature::State& s) {
            s.isSettingPasteLastTranscriptHotkey.set(c.recording);
            s.currentPasteLastModifiers = c.collected;
        });
        const PasteLastRowModel model = presentPasteLastRow(state());
        EXPECT_EQ(texts(model.caps), c.caps);
        EXPECT_EQ(model.showsNotSet, c.notSet);
        EXPECT_EQ(model.showsHint, c.hint);
        EXPECT_EQ(model.showsClearButton, c.clear);
        EXPECT_EQ(model.caps.showsPlaceholder, c.recording && c.collected.isEmpty());
    }
}

TEST_F(PasteLastRow, ClickRecordsAndClearForgetsTheShortcut) {
    PasteLastTranscriptHotkeyRow row(store);
    row.resize(480, 200);
    row.show();
    settle();
    EXPECT_EQ(row.keyCaps().capTexts(), (std::vector<QString>{"Alt", "Shift", "V"}));
    ASSERT_TRUE(row.clearButton().isVisibleTo(&row));
    row.clearButton().click();
    settle();
    EXPECT_EQ(takeSent(), std::vector<Action>{SettingsFeature::ClearPasteLastTranscriptHotkey{}});
    // Cleared means no shortcut at all, not a return to the default Alt+Shift+V that the row
    // showed at the start.
    EXPECT_EQ(settings().pasteLastTranscriptHotkey, std::nullopt);
    EXPECT_TRUE(row.notSet().isVisibleTo(&row));
    EXPECT_FALSE(row.clearButton().isVisibleTo(&row));

    // The cap area has to accept the click even with no cap in it, since the shortcut was just
    // cleared; this is how a new one is recorded from the "not set" state.
    QTest::mouseClick(&row.keyCapArea(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(takeSent(),
              std::vector<Action>{SettingsFeature::StartSettingPasteLastTranscriptHotkey{}});
    EXPECT_FALSE(row.notSet().isVisibleTo(&row));
    EXPECT_TRUE(row.hint().isVisibleTo(&row));
    EXPECT_TRUE(row.keyCaps().isPlaceholderShown());
}

}  // namespace
}  // namespace dictova::testing
