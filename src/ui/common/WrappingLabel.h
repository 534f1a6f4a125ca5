// A label that keeps its text on one line while the row has room for it and wraps it only
// when the row is narrower. (A plain word-wrapped QLabel asks for a fraction of its one-line
// width and wraps short texts that would have fitted.)
#pragma once

#include <QLabel>

namespace dictova {

class WrappingLabel : public QLabel {
  public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

}  // namespace dictova
