// A titled group of rows, as the settings sections show them: a header, the rows on one
// rounded background with thin separators between them, and an optional caption below.
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace dictova {

class FormSection : public QWidget {
  public:
    explicit FormSection(QWidget* parent = nullptr);

    void setTitle(const QString& title);    // hidden when empty
    void setFooter(const QString& footer);  // hidden when empty
    QString title() const;
    QString footer() const;

    // Appends a row; the section owns it from then on.
    void addRow(QWidget* row);
    int rowCount() const { return rows_; }

  private:
    QLabel* title_;
    QLabel* footer_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    int rows_ = 0;
};

}  // namespace dictova
