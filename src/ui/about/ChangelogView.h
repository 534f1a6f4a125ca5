// The whole changelog, the Markdown document shipped with the program, in a scrolling sheet
// with a "Close" button at its end. It reads the document afresh whenever it is shown.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace dictova {

class MarkdownView;

// The changelog's text, or none when the resource is missing, unreadable or not UTF-8.
std::optional<std::string> loadChangelog();

class ChangelogView : public QWidget {
  public:
    // `dismiss` closes whatever presents the view.
    explicit ChangelogView(std::function<void()> dismiss, QWidget* parent = nullptr);

    // Reads the document again and shows it, or the failure text.
    void reload();

    bool showsFailure() const;
    MarkdownView& document() const { return *document_; }
    QLabel& failure() const { return *failure_; }
    QPushButton& closeButton() const { return *close_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::function<void()> dismiss_;
    MarkdownView* document_;
    QLabel* failure_;
    QPushButton* close_;
};

}  // namespace dictova
