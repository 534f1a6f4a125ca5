// Dictova's entry point: one instance per user; a second launch shows the first one's main
// window and exits.
#include <QApplication>
#include <QTimer>

#include <chrono>

#include "app/DictovaAppDelegate.h"
#include "app/LostDisplay.h"
#include "app/QuitOnSignals.h"
#include "app/SingleInstance.h"
#include "arch/IssueReporting.h"
#include "arch/Shared.h"
#include "platform/dbus/SessionBusWatch.h"
#include "ui/app/AppIcon.h"

int main(int argc, char* argv[]) {
    using namespace std::chrono_literals;
    // Before any thread runs: changing the environment while another thread reads it is
    // undefined, and Qt and the libraries start threads of their own. The diagnostics line
    // still comes first in the log, as it always has.
    dictova::bootstrapDiagnostics();
    dictova::configureLocalCaches();
    // Before Qt's platform theme or anything else may take GLib's shared session connection.
    dictova::keepRunningWhenTheBusCloses();
    // Once quitting began, the process is gone within this, documents saved, even when what
    // the clean-up waits on went away with the desktop. It holds the recorder's own 2 s bound in
    // quitting's clean-up when moving waiting recordings in was quick; when it was not, the
    // limit cuts that clean-up short and saves the documents itself. Made before the
    // application so that its teardown counts too.
    dictova::QuitDeadline quitDeadline(2500ms, [] { dictova::flushSharedWrites(); });
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dictova");
    QApplication::setOrganizationDomain("dictova.com");
    QApplication::setDesktopFileName("dictova");
    QApplication::setWindowIcon(dictova::appIcon());
    // A tray application: closing its windows does not end it; "Quit" does.
    QApplication::setQuitOnLastWindowClosed(false);

    const bool testing = dictova::isTesting();
    dictova::QuitOnSignals quitOnSignals;
    dictova::DictovaAppDelegate delegate(app);
    // Quitting's clean-up, when the display goes away instead of the user quitting.
    dictova::LostDisplay lostDisplay([&delegate] { delegate.applicationWillTerminate(); });
    if (!testing && !delegate.listenForOtherLaunches()) {
        // Another instance owns the documents: it shows itself, this launch ends.
        dictova::SingleInstance::askRunningInstanceToShow(
            dictova::SingleInstance::socketPath(dictova::applicationFolderName()), 3s);
        return 0;
    }
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
