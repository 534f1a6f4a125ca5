// A menu picker that takes the width its row leaves it. A long option (a USB headset's
// description, a PulseAudio pipe source) never widens the row or the page: the chosen title
// ends in "…" when its room is too narrow, the whole title is then the tooltip, and the open
// menu still shows every title whole.
#pragma once

#include "ui/common/MenuPicker.h"

namespace dictova {

class ElidingMenuPicker : public MenuPicker {
  public:
    explicit ElidingMenuPicker(QWidget* parent = nullptr);

    // As wide as the longest title up to a comfortable line; never narrower than a few
    // characters.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The chosen title as the field shows it at the present width.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Room kept free at the end of the field for a mark the picker draws there.
    virtual int trailingRoom() const { return 0; }
    // The field the title is drawn in.
    QRect titleField() const;

  private:
    int widthForCharacters(int characters) const;
};

}  // namespace dictova
