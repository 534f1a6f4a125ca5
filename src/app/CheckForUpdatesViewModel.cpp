/*
 * Runs an update check in two halves: the request and the parsing on a pool thread, the dialog on
 * the main thread. checkForUpdates closes the gate canCheck_ before the work starts, and
 * showResult opens it again whatever the outcome. Between the two only copied values travel: a
 * success flag, the version and the page. A failure of any standard exception type becomes ok =
 * false, with its detail going to the log alone.
 */
#include "app/CheckForUpdatesViewModel.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

#include <exception>

#include "app/ChildPrograms.h"
#include "app/UpdateFeed.h"
#include "core/log/DictovaLog.h"
#include "platform/net/HttpClient.h"
#include "ui/common/Localization.h"

namespace dictova {

CheckForUpdatesViewModel::CheckForUpdatesViewModel(std::string currentVersion, QObject* parent)
    : QObject(parent), currentVersion_(std::move(currentVersion)) {}

void CheckForUpdatesViewModel::setCanCheck(bool canCheck) {
    // Without this test the callback would also fire when nothing changed.
    if (canCheck_ == canCheck) {
        return;
    }
    canCheck_ = canCheck;
    if (onCanCheckChanged) {
        onCanCheckChanged(canCheck);
    }
}

void CheckForUpdatesViewModel::checkForUpdates() {
    if (!canCheck_) {
        return;
    }
    setCanCheck(false);
    // Becomes null if the view model is deleted while the request runs. The pool thread only
    // carries it along; it is tested and used on the main thread.
    QPointer<CheckForUpdatesViewModel> self(this);
    QThreadPool::globalInstance()->start([self] {
        bool ok = false;
        std::string version;
        std::string page;
        try {
            const auto response = net::HttpClient::get(UpdateFeed::feedURL());
            if (!response.isSuccess()) {
                // Thrown so that a bad status takes the same path as a network or parsing failure
                // in the catch below.
                throw std::runtime_error("The update server answered with status " +
                                         std::to_string(response.status) + ".");
            }
            const auto release = UpdateFeed::parse(response.body);
            version = release.version;
            page = release.downloadPage;
            ok = true;
        } catch (const std::exception& failure) {
            // The library's English detail is for the log; the user reads our sentence.
            DictovaLog::app().error("Update check failed: %{public}s", std::string(failure.what()));
        }
        // qApp is the context because the view model may be gone by now; the queued call then runs
        // in the event loop of the application's thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, ok, version, page] {
                if (self) {
                    self->showResult(ok, version, page);
                }
            },
            Qt::QueuedConnection);
    });
}

void CheckForUpdatesViewModel::showResult(bool ok, const std::string& version,
                                          const std::string& page) {
    // Comes before the dialogs because exec() returns only once the box is closed, and the
    // controls would stay disabled until then.
    setCanCheck(true);
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Dictova"));
    if (!ok) {
        box.setIcon(QMessageBox::Warning);
        box.setText(localized("Update Error!"));
        box.setInformativeText(
            localized("Dictova could not check for updates. Check your internet connection and "
                      "try again."));
        box.addButton(QMessageBox::Ok);
        box.exec();
        return;
    }
    if (!UpdateFeed::isNewer(version, currentVersion_)) {
        box.setIcon(QMessageBox::Information);
        box.setText(localized("You're up to date!"));
        box.setInformativeText(localized("Dictova %1 is currently the newest version available.")
                                   .arg(QString::fromStdString(currentVersion_)));
        box.addButton(QMessageBox::Ok);
        box.exec();
        return;
    }
    box.setIcon(QMessageBox::Information);
    box.setText(localized("A new version of Dictova is available!"));
    // Both values go into one arg() call, which fills the two places in a single pass, so a
    // percent sign inside a version is not taken for a placeholder.
    box.setInformativeText(
        localized("Dictova %1 is now available—you have %2.")
            .arg(QString::fromStdString(version), QString::fromStdString(currentVersion_)));
    QPushButton* download = box.addButton(localized("Download"), QMessageBox::AcceptRole);
    box.addButton(localized("Later"), QMessageBox::RejectRole);
    box.exec();
    // "Later" and closing the box both end up here with another button, and nothing is opened.
    if (box.clickedButton() == download) {
        startDetachedProgram({QStringLiteral("xdg-open"), QString::fromStdString(page)});
    }
}

}  // namespace dictova
