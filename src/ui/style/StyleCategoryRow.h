// A category of the Style tab's list: its symbol and name, up to five installed applications'
// icons, the Default/Custom badge and, on the selected row, a chevron. The whole row is one
// button.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "core/catalog/AppCategory.h"
#include "ui/style/ResolvedApp.h"

class QHBoxLayout;
class QLabel;

namespace dictova {

class StyleCategoryRow : public QWidget {
  public:
    explicit StyleCategoryRow(QWidget* parent = nullptr);

    struct Content {
        QString title;
        QIcon symbol;
        bool isSelected = false;
        bool isCustom = false;
        std::vector<ResolvedApp> icons;
    };
    void render(const Content& content);

    bool isSelected() const { return selected_; }
    QString badgeText() const;
    int iconCount() const { return static_cast<int>(icons_.size()); }
    bool showsChevron() const;

    std::function<void()> onPress;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool selected_ = false;
    QLabel* symbol_;
    QLabel* title_;
    QHBoxLayout* iconsLayout_;
    std::vector<QLabel*> icons_;
    QLabel* badge_;
    QLabel* chevron_;
};

}  // namespace dictova
