#include "ui/common/DesktopMotionSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

// Qt's `signals` keyword would rename a field of GIO's D-Bus structures.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "ui/common/ReduceMotion.h"

namespace dictova {

namespace {

constexpr const char* gnomeSchema = "org.gnome.desktop.interface";
constexpr const char* gnomeKey = "enable-animations";

QString configHome() {
    // An empty or relative XDG variable is ignored, as the XDG base directory rules say.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

}  // namespace

struct DesktopMotionSetting::Gnome {
    GSettings* settings = nullptr;
    gulong handler = 0;

    ~Gnome() {
        if (settings != nullptr) {
            g_signal_handler_disconnect(settings, handler);
            g_object_unref(settings);
        }
    }
};

DesktopMotionSetting::DesktopMotionSetting()
    : gnome_(std::make_unique<Gnome>()), kdeGlobals_(configHome() + QStringLiteral("/kdeglobals")) {
    // Looked up first: g_settings_new aborts the process for a schema that is not installed.
    if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
        if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, gnomeSchema, TRUE)) {
            if (g_settings_schema_has_key(schema, gnomeKey)) {
                gnome_->settings = g_settings_new(gnomeSchema);
                // Change signals come through the GLib main context, which Qt's event loop
                // runs on Linux.
                gnome_->handler = g_signal_connect_swapped(
                    gnome_->settings, "changed::enable-animations",
                    G_CALLBACK(+[](DesktopMotionSetting* self) { self->apply(); }), this);
            }
            g_settings_schema_unref(schema);
        }
    }
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, [this] {
        watchKdeGlobals();
        apply();
    });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] {
        watchKdeGlobals();
        apply();
    });
    watchKdeGlobals();
    apply();
}

DesktopMotionSetting::~DesktopMotionSetting() = default;

bool DesktopMotionSetting::reducesMotion() const {
    const bool gnomeStill =
        gnome_->settings != nullptr && !g_settings_get_boolean(gnome_->settings, gnomeKey);
    return gnomeStill || kdeReducesMotion();
}

bool DesktopMotionSetting::kdeReducesMotion() const {
    if (!QFileInfo::exists(kdeGlobals_))
        return false;
    const QSettings globals(kdeGlobals_, QSettings::IniFormat);
    const QVariant factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor"));
    bool ok = false;
    const double value = factor.toDouble(&ok);
    return ok && value <= 0;
}

void DesktopMotionSetting::watchKdeGlobals() {
    // The file is often replaced rather than written, which ends a watch on it; its folder's
    // watch sees it come back.
    if (QFileInfo::exists(kdeGlobals_) && !watcher_.files().contains(kdeGlobals_))
        watcher_.addPath(kdeGlobals_);
    const QString folder = QFileInfo(kdeGlobals_).absolutePath();
    if (QFileInfo::exists(folder) && !watcher_.directories().contains(folder))
        watcher_.addPath(folder);
}

void DesktopMotionSetting::apply() const {
    ReduceMotion::set(reducesMotion());
}

}  // namespace dictova
