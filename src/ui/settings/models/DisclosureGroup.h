// A group that folds: a header with a chevron and a label, and content below it shown only
// while the user has opened the group. It starts closed.
#pragma once

#include <QWidget>

#include "ui/common/Symbol.h"

class QLabel;
class QToolButton;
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

    QToolButton* header() const { return header_; }

  private:
    void refreshHeader();

    QToolButton* header_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    bool expanded_ = false;
    QString text_;
};

}  // namespace dictova
