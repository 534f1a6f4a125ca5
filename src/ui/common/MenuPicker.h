// A pop-up menu choice bound to a value. The page renders options and selection from its
// view model on every change; only a choice the user makes is reported, so a re-render never
// echoes back as a change.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>
#include <QStyleOptionComboBox>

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

    // As wide as the longest choice where the row has the room; where it has not, the box
    // takes what is left, down to a few letters.
    QSize minimumSizeHint() const override;

    // The chosen title as the box shows it at its present width.
    QString shownText() const;

  protected:
    // A choice wider than the box ends in "…", with the whole in the tooltip.
    void initStyleOption(QStyleOptionComboBox* option) const override;
    void resizeEvent(QResizeEvent* event) override;
    // Room kept free at the end of the field for a mark a picker draws there.
    virtual int trailingRoom() const { return 0; }
    // The field the title is drawn in, after the icon.
    QRect titleField() const;
    // The box's width around a title `textWidth` wide, with the icon's room when the choices
    // have icons.
    int widthForContent(int textWidth) const;

  private:
    // The width the shown choice is drawn in.
    int textRoom() const;
    void updateToolTip();

    std::vector<Option> options_;
    QString shortenedToolTip_;  // the tooltip this box set for a shortened choice
};

}  // namespace dictova
