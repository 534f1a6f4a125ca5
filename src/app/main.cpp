// Dictova's entry point. Until the tray application is assembled this shows a
// small window and a tray icon, so a person can see that the program starts.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QSystemTrayIcon>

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
    return app.exec();
}
