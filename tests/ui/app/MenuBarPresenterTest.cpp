/*
 * Checks, with tables of cases, the title and the shortcut offered for pasting the last
 * transcript. An optional text goes through pasteLastPreview and on to pasteLastTitle, so the
 * first test compares just the finished title. An optional hotkey goes through pasteLastShortcut
 * in the second. The cases share no state and can be reordered or extended freely.
 */
#include <gtest/gtest.h>

#include <QKeySequence>

#include <optional>
#include <string>
#include <vector>

#include "ui/app/MenuBarPresenter.h"

namespace dictova::testing {
namespace {

using namespace MenuBarPresenter;

TEST(MenuBarPresenterTest, PreviewOfTheNewestTranscript) {
    // The longest preview shown uncut; the case with one more character keeps these forty and adds
    // an ellipsis.
    const std::string forty(40, 'a');
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::string title;
    };
    const std::vector<Case> cases{
        {"no history", std::nullopt, "Paste Last Transcript"},
        {"spaces around the words", "  Hello world \n", "Paste Last Transcript (Hello world)"},
        {"exactly 40 characters", forty, "Paste Last Transcript (" + forty + ")"},
        {"41 characters", forty + "b", "Paste Last Transcript (" + forty + "…)"},
        {"white space only", " \n\t ", "Paste Last Transcript"},
        // Characters as a reader counts them: one flag is one, not eight bytes.
        {"41 flags",
         [] {
             std::string flags;
             for (int i = 0; i < 41; ++i) {
                 flags += "🇯🇵";
             }
             return flags;
         }(),
         [] {
             std::string flags;
             // Forty flags are 80 code points, so a limit counted in code points would cut after
             // 20 flags.
             for (int i = 0; i < 40; ++i) {
                 flags += "🇯🇵";
             }
             return "Paste Last Transcript (" + flags + "…)";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pasteLastTitle(pasteLastPreview(c.text)), c.title);
    }
}

TEST(MenuBarPresenterTest, ShortcutShownForThePasteLastHotkey) {
    // The expected "Meta+K" names no side: a shortcut can't tell the right key from the left.
    const Modifier commandRight{Modifier::Kind::command, Modifier::Side::right};
    struct Case {
        const char* name;
        std::optional<HotKey> hotkey;
        QString shown;  // empty: no shortcut
    };
    const std::vector<Case> cases{
        {"the default", HotKey{Key::v, Modifiers{Modifier::option, Modifier::shift}},
         "Alt+Shift+V"},
        {"a right-side command", HotKey{Key::k, Modifiers{commandRight}}, "Meta+K"},
        {"fn is dropped", HotKey{Key::one, Modifiers{Modifier::control, Modifier::fn}}, "Ctrl+1"},
        {"punctuation", HotKey{Key::comma, Modifiers{Modifier::control}}, "Ctrl+,"},
        {"F5", HotKey{Key::f5, Modifiers{Modifier::control}}, ""},
        {"Space", HotKey{Key::space, Modifiers{Modifier::control}}, ""},
        {"Return", HotKey{Key::return_, Modifiers{Modifier::control}}, ""},
        {"modifier-only", HotKey{std::nullopt, Modifiers{Modifier::option}}, ""},
        {"none", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shortcut = pasteLastShortcut(c.hotkey);
        // No shortcut becomes a null QString, which compares equal to the empty expected text.
        // PortableText keeps the key names independent of the language.
        EXPECT_EQ(shortcut ? shortcut->toString(QKeySequence::PortableText) : QString(), c.shown);
    }
}

}  // namespace
}  // namespace dictova::testing
