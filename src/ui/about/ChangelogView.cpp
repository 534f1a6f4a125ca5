/*
 * Reads the bundled Markdown changelog and shows either the document or a failure line. The work
 * is in reload(), which sets the texts, loads the file and makes one of the two widgets visible.
 * It runs at the end of the constructor, when the program shows the view and on a language change,
 * so an edited file appears without a new view.
 */
#include "ui/about/ChangelogView.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

#include "core/files/Resources.h"
#include "ui/common/Localization.h"
#include "ui/common/Markdown.h"
#include "ui/common/Owned.h"
#include "ui/common/ScrollColumn.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

std::optional<std::string> loadChangelog() {
    const auto path = Resources::pathForResource("changelog", "md");
    if (!path) {
        return std::nullopt;
    }
    std::ifstream file(*path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // Copying an empty file sets the fail bit on `bytes`, not on `file`, so an empty changelog
    // passes this test and comes back as an empty string.
    if (file.bad()) {
        return std::nullopt;
    }
    std::string text = std::move(bytes).str();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding is what finds bytes that are not UTF-8.
    const QString decoded =
        utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

ChangelogView::ChangelogView(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss)) {
    const auto [scroll, content, layout] = makeScrollColumn(this, 10);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document_ = makeOwned<MarkdownView>(content);
    failure_ = makeOwned<QLabel>(content);
    failure_->setWordWrap(true);
    ViewKitStyle::setTextColour(failure_, ViewKitStyle::red());
    layout->addWidget(document_);
    layout->addWidget(failure_);
    layout->addStretch(1);
    // Counts the layout's own spacing towards a gap of 20: with a spacing of 10, this adds 10.
    layout->addSpacing(20 - layout->spacing());
    close_ = makeOwned<QPushButton>(content);
    close_->setDefault(true);
    close_->setAutoDefault(true);
    auto* buttonRow = makeOwned<QHBoxLayout>();
    buttonRow->addWidget(close_);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    connect(close_, &QPushButton::clicked, this, [this] {
        if (dismiss_) {
            dismiss_();
        }
    });
    reload();
}

void ChangelogView::reload() {
    close_->setText(localized("Close"));
    failure_->setText(localized("Changelog could not be loaded."));
    const auto text = loadChangelog();
    // An empty document is a document: nothing above "Close", and no failure.
    document_->setMarkdown(text.value_or(std::string()));
    document_->setVisible(text.has_value());
    failure_->setVisible(!text.has_value());
}

// isHidden() looks at the label's own state, so the answer holds even while the whole view is off
// screen, when isVisible() would be false.
bool ChangelogView::showsFailure() const {
    return !failure_->isHidden();
}

void ChangelogView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and do not read the file again.
    if (!event->spontaneous()) {
        reload();
    }
}

void ChangelogView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        reload();
    }
    QWidget::changeEvent(event);
}

}  // namespace dictova
