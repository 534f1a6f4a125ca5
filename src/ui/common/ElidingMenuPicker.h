// A menu picker that takes the width its row leaves it. A long option (a USB headset's
// description, a PulseAudio pipe source) never widens the row or the page: it asks for no more
// than a comfortable line, and the picker shortens what does not fit, with the whole title in
// its tooltip.
#pragma once

#include "ui/common/MenuPicker.h"

namespace dictova {

class ElidingMenuPicker : public MenuPicker {
  public:
    explicit ElidingMenuPicker(QWidget* parent = nullptr);

    // As wide as the longest title up to a comfortable line.
    QSize sizeHint() const override;
};

}  // namespace dictova
