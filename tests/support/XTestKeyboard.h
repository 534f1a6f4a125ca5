// Keys pressed and released on a test display through XTest, as a person's keyboard would:
// the hotkey held while the test speaks, Escape during a recording.
#pragma once

#include <string>

namespace dictova::testing {

class XTestKeyboard {
  public:
    explicit XTestKeyboard(const std::string& display);
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool opened() const { return display_ != nullptr; }
    // X key symbols (XK_Alt_L, XK_Escape, ...); each event is flushed and synced at once.
    void press(unsigned long keysym);
    void release(unsigned long keysym);
    void tap(unsigned long keysym);

  private:
    void send(unsigned long keysym, bool down);

    void* display_ = nullptr;
};

}  // namespace dictova::testing
