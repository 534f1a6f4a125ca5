// A plain area whose whole rectangle takes a click: the recorder rows around the key caps.
#pragma once

#include <QMouseEvent>
#include <QWidget>

#include <functional>

namespace dictova {

class ClickArea : public QWidget {
  public:
    explicit ClickArea(QWidget* parent = nullptr) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
    }

    std::function<void()> onClick;

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick) {
            onClick();
        }
        event->accept();
    }
};

}  // namespace dictova
