// One word removal of the Transforms page: its checkbox, its pattern and a delete button. The
// row knows nothing of the store: every edit goes through the binding it is given, and the
// delete button calls onDelete once per press. Nothing typed is trimmed or checked.
#pragma once

#include <QFrame>

#include <functional>

#include "core/rules/WordRules.h"
#include "ui/common/Binding.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace dictova {

class RemovalRow : public QFrame {
  public:
    RemovalRow(Binding<WordRemoval> removal, std::function<void()> onDelete,
               QWidget* parent = nullptr);

    // Draws the rule the binding reads now; a field being typed in keeps its cursor.
    void render();

    QCheckBox& enabledBox() const { return *enabled_; }
    QLineEdit& patternField() const { return *pattern_; }
    QToolButton& deleteButton() const { return *delete_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Binding<WordRemoval> removal_;
    std::function<void()> onDelete_;
    QCheckBox* enabled_;
    QLineEdit* pattern_;
    QToolButton* delete_;
};

}  // namespace dictova
