// A row of the model and language lists: a rounded rectangle filled with a faint blue and
// ringed in blue when the row is chosen, else on the control background with a faint gray
// ring. A left click released inside the row acts on it, and its context menu holds the items
// the row gives.
#pragma once

#include <QWidget>

class QMenu;

namespace dictova {

class ListRow : public QWidget {
  public:
    using QWidget::QWidget;

    // The context menu's items; an empty menu is not shown.
    virtual void fillContextMenu(QMenu& menu) const = 0;

  protected:
    virtual bool isChosen() const = 0;
    // A left click released inside the row.
    virtual void clicked() = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace dictova
