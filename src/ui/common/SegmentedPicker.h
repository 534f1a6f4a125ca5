// A segmented control bound to a value: a row of joined buttons, one checked. Like
// MenuPicker, only the user's choice is reported; rendering the selection is silent.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/common/Symbol.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace dictova {

class SegmentedPicker : public QWidget {
  public:
    struct Segment {
        QString value;
        QString title;
        std::optional<Symbol> symbol = std::nullopt;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    explicit SegmentedPicker(QWidget* parent = nullptr);

    // The picker's label in front of the segments; hidden when empty.
    void setTitle(const QString& title);
    void setSegments(const std::vector<Segment>& segments);
    void setSelection(const std::optional<QString>& value);
    std::optional<QString> selection() const;
    // The segment buttons, left to right.
    std::vector<QToolButton*> buttons() const { return buttons_; }

    std::function<void(const QString& value)> onChoose;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();

    QLabel* title_;
    QHBoxLayout* row_;
    QButtonGroup* group_;
    std::vector<Segment> segments_;
    std::vector<QToolButton*> buttons_;
};

}  // namespace dictova
