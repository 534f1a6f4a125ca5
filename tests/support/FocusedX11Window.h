// Another client's window on a test display, mapped and holding the keyboard focus: the
// application a person works in while the program under test watches keys or shows a panel.
#pragma once

#include <string>

struct _XDisplay;

namespace dictova::testing {

class FocusedX11Window {
  public:
    // A window of `width` x `height` at the top left that receives the events of `eventMask`
    // (Xlib's masks); returns once it is mapped and focused.
    FocusedX11Window(const std::string& display, int width, int height, long eventMask);
    ~FocusedX11Window();
    FocusedX11Window(const FocusedX11Window&) = delete;
    FocusedX11Window& operator=(const FocusedX11Window&) = delete;

    // The window's own connection, on which its events arrive.
    _XDisplay* display() const { return display_; }
    unsigned long window() const { return window_; }

  private:
    _XDisplay* display_;
    unsigned long window_ = 0;
};

}  // namespace dictova::testing
