// A pop-up menu choice bound to a value. The page renders options and selection from its
// view model on every change; only a choice the user makes is reported, so a re-render never
// echoes back as a change.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace dictova {

class MenuPicker : public QComboBox {
  public:
    struct Option {
        QString value;
        QString title;
        QIcon icon = {};
        friend bool operator==(const Option& a, const Option& b) {
            return a.value == b.value && a.title == b.title &&
                   a.icon.cacheKey() == b.icon.cacheKey();
        }
    };

    explicit MenuPicker(QWidget* parent = nullptr);

    // Rebuilds the menu only when the options differ from the shown ones.
    void setOptions(const std::vector<Option>& options);
    // A value that names no option shows no selection.
    void setSelection(const std::optional<QString>& value);
    std::optional<QString> selection() const;

    std::function<void(const QString& value)> onChoose;

  private:
    std::vector<Option> options_;
};

}  // namespace dictova
