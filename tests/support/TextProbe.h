// The probe window of tests/support/probe as a fixture: a Qt text field on a test display that
// has the keyboard focus and reports what reaches it (its text after every change, the keys it
// received). Insertion tests paste and type into it; end-to-end runs use it as the focused
// application.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class TextProbe {
  public:
    struct Options {
        std::string display{};  // ":N"
        // WM_CLASS: a terminal's names make the paste chord change.
        std::string instanceName = "dictova-probe";
        std::string className = "Dictova-probe";
        // Paste like a terminal: Ctrl+Shift+V the clipboard, Shift+Insert the primary selection.
        bool terminal = false;
        // Fetch a paste on an X connection of its own, apart from the window's, as alacritty
        // does.
        bool fetchesApart = false;
        // Registers with the accessibility bus (needs a session bus with one, in `environment`).
        bool accessible = false;
        // Types and bytes the probe puts on the clipboard at start.
        std::vector<std::pair<std::string, std::string>> clipboard{};
        // On top of DISPLAY and the Qt settings (the session bus, for one).
        std::map<std::string, std::optional<std::string>> environment{};
    };

    struct Key {
        std::string name;       // Qt's portable name: "V", "Ins", "A"
        std::string modifiers;  // "none", "control+shift", ...
        bool operator==(const Key&) const = default;
    };

    // A press or a release, as the field received it.
    struct Stroke {
        bool press;
        std::string name;
        std::string modifiers;
        bool operator==(const Stroke&) const = default;
    };

    explicit TextProbe(Options options);
    ~TextProbe();
    TextProbe(const TextProbe&) = delete;
    TextProbe& operator=(const TextProbe&) = delete;

    // The window is up and its text field has the focus (the clipboard is owned by then).
    bool waitUntilReady(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The X window id the probe reported.
    unsigned long window() const { return window_; }
    // The field's text after the last change.
    std::string text();
    // When the text last changed, by the probe's own clock (the same steady clock as ours).
    std::optional<std::chrono::steady_clock::time_point> lastChange();
    bool waitForText(const std::string& expected,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Every key press the field received, oldest first.
    std::vector<Key> keys();
    bool waitForKey(const Key& key, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Every key press and release the field received, oldest first (auto-repeated releases left
    // out).
    std::vector<Stroke> strokes();

  private:
    void readReport();

    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> process_;
    bool ready_ = false;
    unsigned long window_ = 0;
    std::string text_;
    std::optional<std::chrono::steady_clock::time_point> lastChange_;
    std::vector<Key> keys_;
    std::vector<Stroke> strokes_;
    std::size_t consumed_ = 0;
};

}  // namespace dictova::testing
