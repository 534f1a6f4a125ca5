// An X connection of the probe's own, apart from Qt's, for a paste fetched the way alacritty and
// the common Rust clipboard libraries fetch it. Xlib stays out of this header: its macros clash
// with Qt's names.
#pragma once

#include <optional>
#include <string>

struct _XDisplay;

class ApartConnection {
  public:
    // On $DISPLAY, with a hidden window to fetch into.
    ApartConnection();
    ~ApartConnection();
    ApartConnection(const ApartConnection&) = delete;
    ApartConnection& operator=(const ApartConnection&) = delete;

    // The clipboard's text; nothing when its owner did not answer within five seconds.
    std::optional<std::string> clipboardText();

  private:
    _XDisplay* display_;
    unsigned long window_ = 0;
};
