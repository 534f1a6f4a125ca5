// What a screen shows instead of its content when there is none (no transcripts, nothing
// found): a large symbol, a title, a description and optional actions, centred.
#pragma once

#include <QWidget>

#include "ui/common/Symbol.h"

class QLabel;
class QVBoxLayout;

namespace dictova {

class ContentUnavailableView : public QWidget {
  public:
    ContentUnavailableView(Symbol symbol, const QString& title, const QString& description = {},
                           QWidget* parent = nullptr);

    void setSymbol(Symbol symbol);
    void setTitle(const QString& title);
    void setDescription(const QString& description);  // hidden when empty
    QString title() const;
    QString description() const;
    // Buttons and the like under the description; the view owns them.
    void addAction(QWidget* action);

    static constexpr int symbolSize = 48;

  private:
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_;
    QVBoxLayout* actions_;
};

}  // namespace dictova
