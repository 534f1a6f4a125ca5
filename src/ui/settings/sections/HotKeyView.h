// A keyboard shortcut drawn as a row of key caps, one per modifier and one for the key, in a
// frame that is tinted blue while the shortcut is being recorded. It shows what it is given
// and takes no clicks: the row around it starts the recording.
#pragma once

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/hotkey/Key.h"
#include "core/hotkey/Modifier.h"
#include "ui/common/Spring.h"

class QHBoxLayout;
class QLabel;

namespace dictova {

class KeyView;

// What the caps show for a shortcut.
struct HotKeyCaps {
    struct Cap {
        std::string text;
        // The Linux keys a modifier cap stands for ("Super", "Alt"), in English like `text`
        // (the view shows both in the interface language); empty for the key's cap.
        std::string tooltip;
        friend bool operator==(const Cap&, const Cap&) = default;
    };
    std::vector<Cap> caps;
    // No key and no modifier: an empty area one cap high.
    bool isEmpty = false;
    // "Enter a key combination" behind the empty area while recording.
    bool showsPlaceholder = false;
    bool isActive = false;
    friend bool operator==(const HotKeyCaps&, const HotKeyCaps&) = default;
};

HotKeyCaps hotKeyCaps(const Modifiers& modifiers, const std::optional<Key>& key, bool isActive);

// The Linux key of a modifier kind as the desktop names it in the interface language.
std::string linuxKeyName(Modifier::Kind kind);

class HotKeyView : public QWidget {
  public:
    explicit HotKeyView(QWidget* parent = nullptr);

    void setCaps(const HotKeyCaps& caps);
    const HotKeyCaps& caps() const { return caps_; }
    // The cap texts as drawn, left to right.
    std::vector<QString> capTexts() const;
    bool isPlaceholderShown() const;

    // Motion: a change of the key, the modifiers or the active state moves with a spring
    // (response 0.3 s, damping 0.7). The caps blur-replace each other: a new modifier cap
    // comes in blurred, smaller and transparent while the one it replaces leaves the same way
    // backwards, a new key's cap fades in over the old key's fading cap, and the placeholder
    // comes into focus and goes out of it. The frame's tint follows. A cap that comes back
    // while it is still leaving turns round where it is. Under reduced motion everything is in
    // place at once: the old caps are gone and the new ones fully there.
    // How far each drawn cap has come in, left to right.
    std::vector<double> capPresences() const;
    // The caps still leaving, oldest first; they take no part in the row's layout.
    std::vector<const KeyView*> leavingCaps() const;
    double placeholderPresence() const { return placeholderIn_.value(); }
    double tint() const { return tint_.value(); }
    bool isSettled() const;
    // Moves the motion on by `seconds`; the frame timer calls it with the time that passed.
    void advance(double seconds);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // One drawn cap and how far it has come in (1) or gone (0).
    struct ShownCap {
        KeyView* view;
        HotKeyCaps::Cap cap;
        // Modifier caps blur in and out; the key's cap only fades.
        bool blurs;
        Spring presence{0.3, 0.7};
    };

    void rebuild(const HotKeyCaps& caps);
    static QString capText(const HotKeyCaps::Cap& cap);
    std::unique_ptr<ShownCap> takeCap(const HotKeyCaps::Cap& cap, bool animate,
                                      std::vector<std::unique_ptr<ShownCap>>& before);
    // Every motion at its end at once: what was leaving is gone.
    void finishMotion();
    void present();

    HotKeyCaps caps_;
    QHBoxLayout* row_;
    QLabel* placeholder_;
    QWidget* emptyArea_;
    // The caps of the row, left to right, and those leaving it.
    std::vector<std::unique_ptr<ShownCap>> shown_;
    std::vector<std::unique_ptr<ShownCap>> leaving_;
    Spring placeholderIn_{0.3, 0.7};
    Spring tint_{0.3, 0.7};
    QTimer frames_;
    std::chrono::steady_clock::time_point lastFrame_;
};

}  // namespace dictova
