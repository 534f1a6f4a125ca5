/*
 * Shows a message box for as long as a flag is true and reports back when the user closes it. Each
 * render() compares the flag with the box that exists and then refills, opens or closes it. The
 * finished handler is the one place where a live alert lets go of its box, whichever way it
 * closed. Two booleans tell the handlers who started the closing, so that a flag cleared elsewhere
 * sends nothing. Alerts also register in a process-wide list, through which those with one name
 * find each other.
 */
#include "ui/common/FlagAlert.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "ui/common/Owned.h"

namespace dictova {

namespace {

// Every alert alive, on the main thread, for finding the siblings of a shared name.
std::vector<FlagAlert*>& liveAlerts() {
    static std::vector<FlagAlert*> alerts;
    return alerts;
}

}  // namespace

FlagAlert::FlagAlert(QWidget* host, std::function<void()> dismiss)
    : QObject(host), host_(host), dismiss_(std::move(dismiss)) {
    liveAlerts().push_back(this);
}

FlagAlert::~FlagAlert() {
    std::erase(liveAlerts(), this);
    if (box_) {
        // The box outlives this object until the event loop deletes it, so its handlers are
        // disconnected first; they would otherwise use members that are gone.
        flagClosing_ = true;
        box_->disconnect(this);
        box_->deleteLater();
    }
}

void FlagAlert::render(bool presented, const Content& content) {
    if (presented) {
        // While the user is closing the box, a render that dismiss_ triggers changes nothing: the
        // box is neither refilled nor replaced.
        if (box_ && !userClosing_) {
            fill(content);
        } else if (!box_ && !siblingIsOpen()) {
            open(content);
        }
        return;
    }
    if (box_ && !userClosing_) {
        flagClosing_ = true;
        // done() emits finished before it returns, so flagClosing_ has to be set around this call
        // for the handler to skip dismiss_.
        box_->done(QDialog::Rejected);
        flagClosing_ = false;
    }
}

bool FlagAlert::siblingIsOpen() const {
    if (sharedName_.isEmpty()) {
        return false;
    }
    const QWidget* window = host_->window();
    return std::any_of(liveAlerts().begin(), liveAlerts().end(), [&](const FlagAlert* other) {
        return other != this && other->sharedName_ == sharedName_ && other->box_ &&
               other->host_->window() == window;
    });
}

void FlagAlert::fill(const Content& content) {
    // Texts are shown as they are: a message that quotes an error or a name never turns
    // into markup or a link.
    box_->setTextFormat(Qt::PlainText);
    box_->setText(content.title);
    box_->setInformativeText(content.message);
    if (auto* informative = box_->findChild<QLabel*>("qt_msgbox_informativelabel")) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
    button_->setText(content.button);
}

void FlagAlert::open(const Content& content) {
    auto* box = makeOwned<QMessageBox>(host_);
    box->setIcon(QMessageBox::Information);
    box->setWindowModality(Qt::WindowModal);
    button_ = box->addButton(content.button, QMessageBox::AcceptRole);
    box->setDefaultButton(button_);
    box->setEscapeButton(button_);
    box_ = box;
    fill(content);
    connect(box, &QMessageBox::buttonClicked, this, [this](QAbstractButton*) {
        // Set before dismiss_, which may clear the flag and come straight back into render(false);
        // that call must not close the box a second time.
        userClosing_ = true;
        if (dismiss_) {
            dismiss_();  // the button's own action
        }
    });
    connect(box, &QDialog::finished, this, [this, box](int) {
        if (!flagClosing_ && dismiss_) {
            // The presentation writes back that it closed.
            userClosing_ = true;
            dismiss_();
        }
        userClosing_ = false;
        if (box_ == box) {
            box_.clear();
            button_ = nullptr;
        }
        box->deleteLater();
    });
    box->open();
}

}  // namespace dictova
