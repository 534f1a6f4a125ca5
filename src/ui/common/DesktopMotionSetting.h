// The desktop's wish for less motion, read at start and followed while the program runs:
// GNOME's org.gnome.desktop.interface enable-animations (false asks for less) where the schema
// is installed, and KDE's animation speed (AnimationDurationFactor 0 in kdeglobals) where that
// file says so. Either one turns ReduceMotion on.
#pragma once

#include <QFileSystemWatcher>
#include <QString>

#include <memory>

namespace dictova {

class DesktopMotionSetting {
  public:
    DesktopMotionSetting();
    ~DesktopMotionSetting();
    DesktopMotionSetting(const DesktopMotionSetting&) = delete;
    DesktopMotionSetting& operator=(const DesktopMotionSetting&) = delete;

    // What the desktop says now.
    bool reducesMotion() const;

  private:
    struct Gnome;
    void apply() const;
    bool kdeReducesMotion() const;
    void watchKdeGlobals();

    std::unique_ptr<Gnome> gnome_;
    QString kdeGlobals_;
    QFileSystemWatcher watcher_;
};

}  // namespace dictova
