// Dictova's entry point. Until the tray application is assembled this shows a
// small window and a tray icon, so a person can see that the program starts.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QSystemTrayIcon>

#include "arch/Shared.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dictova");
    QApplication::setOrganizationDomain("dictova.com");
    QApplication::setDesktopFileName("dictova");

    QMainWindow window;
    window.setWindowTitle("Dictova");
    auto* label = new QLabel("Dictova is running.", &window);  // owned by the window
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(700, 700);
    window.show();

    QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_MediaVolume));
    tray.setToolTip("Dictova");
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray.show();
    }
    // Settings, history and statistics are written off the main thread; what is
    // still pending must reach the disk before the process ends.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { dictova::flushSharedWrites(); });
    return app.exec();
}
