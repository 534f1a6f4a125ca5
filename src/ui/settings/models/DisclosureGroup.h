// A group that folds: a header of a chevron, a symbol and a label, and content below it shown
// only while the user has opened the group. It starts closed.
#pragma once

#include <QWidget>

#include "ui/common/Symbol.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace dictova {

class DisclosureGroup : public QWidget {
  public:
    explicit DisclosureGroup(QWidget* parent = nullptr);

    void setLabel(Symbol symbol, const QString& text);
    QString label() const;

    // Content goes into this layout.
    QVBoxLayout* content() const { return contentLayout_; }

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // Clicking it opens or closes the group.
    QPushButton* header() const { return header_; }

  private:
    void refreshChevron();

    QPushButton* header_;
    QLabel* chevron_;
    QLabel* symbol_;
    QLabel* text_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    bool expanded_ = false;
};

}  // namespace dictova
