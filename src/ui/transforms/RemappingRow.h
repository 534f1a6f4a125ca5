// One word remapping of the Transforms page: its checkbox, the match, an arrow, the
// replacement and a delete button. Like RemovalRow it edits its rule only through its binding.
#pragma once

#include <QFrame>

#include <functional>

#include "core/rules/WordRules.h"
#include "ui/common/Binding.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace dictova {

class RemappingRow : public QFrame {
  public:
    RemappingRow(Binding<WordRemapping> remapping, std::function<void()> onDelete,
                 QWidget* parent = nullptr);

    void render();

    QCheckBox& enabledBox() const { return *enabled_; }
    QLineEdit& matchField() const { return *match_; }
    QLineEdit& replacementField() const { return *replacement_; }
    QToolButton& deleteButton() const { return *delete_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Binding<WordRemapping> remapping_;
    std::function<void()> onDelete_;
    QCheckBox* enabled_;
    QLineEdit* match_;
    QLineEdit* replacement_;
    QToolButton* delete_;
};

}  // namespace dictova
