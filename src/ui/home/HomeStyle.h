// The few pieces every Home section shares: its header (a symbol and a title in the headline
// font) and the text sizes the sections use beyond the view kit's.
#pragma once

#include <QFont>
#include <QLabel>
#include <QWidget>

#include "ui/common/Symbol.h"

class QVBoxLayout;

namespace dictova {

namespace HomeStyle {

QFont calloutFont();
QFont bodyFont();
QFont title2Font();
QFont title3Font();
// A symbol drawn `size` pixels square in `colour` into `label`.
void setSymbol(QLabel* label, Symbol symbol, int size, const QColor& colour = {});

}  // namespace HomeStyle

class SectionHeader : public QWidget {
  public:
    SectionHeader(Symbol symbol, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return title_->text(); }

  private:
    QLabel* icon_;
    QLabel* title_;
};

// Lays `section` out as a column: its header with `symbol` on top, the content 12 points below.
// Returns the column the section adds its content to.
QVBoxLayout* headedColumn(QWidget* section, Symbol symbol, SectionHeader*& header);

}  // namespace dictova
