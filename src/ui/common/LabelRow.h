// A settings row: a symbol on the left, then the row's title with its control. The control
// may carry the title itself (a check box, a picker with a label); a plain title is shown as
// a label with the control at the trailing edge.
#pragma once

#include <QWidget>

#include <initializer_list>

#include "ui/common/Symbol.h"

class QLabel;

namespace dictova {

class LabelRow : public QWidget {
  public:
    // `control` may be null (a row of text only); the row owns it.
    LabelRow(Symbol symbol, const QString& title, QWidget* control, QWidget* parent = nullptr);
    // A row whose control holds its own title.
    LabelRow(Symbol symbol, QWidget* control, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setSymbol(Symbol symbol);
    Symbol symbol() const { return symbol_; }
    QWidget* control() const { return control_; }

    static constexpr int iconSize = 18;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Lays out the symbol, the title when there is one, and the control.
    void layOut(const QString* title);
    void refreshIcon();

    Symbol symbol_;
    QLabel* icon_;
    QLabel* title_ = nullptr;
    QWidget* control_;
};

// The control of a row with several widgets: a title label at the leading edge, stored in
// `title`, and `controls` in order at the trailing edge. The row takes the controls.
QWidget* titleAndControls(QLabel*& title, std::initializer_list<QWidget*> controls);

}  // namespace dictova
