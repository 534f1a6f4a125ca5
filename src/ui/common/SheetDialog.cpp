/*
 * Shows or hides a window-modal dialog to follow the page's flag, and reports only the closes that
 * did not come from that flag.
 */
#include "ui/common/SheetDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/Owned.h"

namespace dictova {

SheetDialog::SheetDialog(QWidget* host, std::function<void()> onDismiss)
    : QDialog(host), onDismiss_(std::move(onDismiss)) {
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    content_ = makeOwned<QVBoxLayout>();
    layout->addLayout(content_, 1);
    auto* buttons = makeOwned<QHBoxLayout>();
    buttons->addStretch(1);
    done_ = makeOwned<QPushButton>(this);
    done_->setDefault(true);
    buttons->addWidget(done_);
    layout->addLayout(buttons);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
}

void SheetDialog::setDoneTitle(const QString& title) {
    done_->setText(title);
}

// Does nothing when the dialog already matches, so it can be called on every render.
void SheetDialog::render(bool presented) {
    if (presented && !isVisible()) {
        open();
    } else if (!presented && isVisible()) {
        closingFromState_ = true;
        // The qualified call bypasses the override below, which would report the close.
        QDialog::done(QDialog::Rejected);
        closingFromState_ = false;
    }
}

// Done, Escape and the close button all arrive here. Visibility is read first because
// QDialog::done() hides the dialog.
void SheetDialog::done(int result) {
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (wasVisible && !closingFromState_ && onDismiss_) {
        onDismiss_();
    }
}

}  // namespace dictova
