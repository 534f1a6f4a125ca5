/*
 * Turns symbol names into icons by way of a sorted table that gives each name a theme icon and an
 * SVG file. icon() prefers the theme when no colour is asked for, and otherwise collects drawings
 * from fallbackPixmap(), which puts the colour into the SVG's text and renders it. Two pieces of
 * state are shared by all callers: the cache of SVG texts and the switch for theme icons. The
 * cache has no lock, so drawing belongs on the GUI thread, as QPixmap does.
 */
#include "ui/common/SymbolIcons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include "core/files/Resources.h"

namespace dictova::SymbolIcons {

namespace {

// Must stay sorted by symbol in byte order, because entry() searches it by halves and could miss a
// misplaced name. A dot sorts before letters and digits, so "doc.text" comes before
// "dock.rectangle", and a name comes before its longer forms, as "mic.circle" before
// "mic.circle.fill". Several symbols may share one drawing, as "sparkle" and "sparkles" do.
constexpr std::array entries{
    Entry{"accessibility", "preferences-desktop-accessibility", "accessibility"},
    Entry{"apple.intelligence", "starred", "sparkles"},
    Entry{"archivebox", "package-x-generic", "archivebox"},
    Entry{"arrow.clockwise", "view-refresh", "arrow-clockwise"},
    Entry{"arrow.down.circle", "go-down", "arrow-down-circle"},
    Entry{"arrow.down.circle.fill", "go-down", "arrow-down-circle-fill"},
    Entry{"arrow.right", "go-next", "arrow-right"},
    Entry{"arrow.right.circle", "go-next", "arrow-right-circle"},
    Entry{"character.cursor.ibeam", "insert-text", "cursor-ibeam"},
    Entry{"chart.bar.fill", "utilities-system-monitor", "chart-bar"},
    Entry{"checkmark", "object-select", "checkmark"},
    Entry{"checkmark.circle", "emblem-ok", "checkmark-circle"},
    Entry{"checkmark.circle.fill", "emblem-default", "checkmark-circle-fill"},
    Entry{"checkmark.seal.fill", "emblem-default", "checkmark-seal"},
    Entry{"chevron.left.forwardslash.chevron.right", "text-x-script", "code"},
    Entry{"chevron.right", "go-next", "chevron-right"},
    Entry{"circle", "radio", "circle"},
    Entry{"circle.fill", "media-record", "circle-fill"},
    Entry{"clock", "alarm", "clock"},
    Entry{"clock.arrow.circlepath", "document-open-recent", "clock-history"},
    Entry{"cloud", "weather-overcast", "cloud"},
    Entry{"cpu", "cpu", "cpu"},
    Entry{"desktopcomputer", "computer", "desktopcomputer"},
    Entry{"doc.on.clipboard", "edit-paste", "clipboard"},
    Entry{"doc.on.doc", "edit-copy", "doc-copy"},
    Entry{"doc.on.doc.fill", "edit-copy", "doc-copy"},
    Entry{"doc.text", "text-x-generic", "doc-text"},
    Entry{"dock.rectangle", "user-desktop", "desktopcomputer"},
    Entry{"envelope", "mail-message", "envelope"},
    Entry{"envelope.fill", "mail-unread", "envelope"},
    Entry{"exclamationmark.circle", "dialog-warning", "exclamation-circle"},
    Entry{"exclamationmark.triangle", "dialog-warning", "exclamation-triangle"},
    Entry{"exclamationmark.triangle.fill", "dialog-warning", "exclamation-triangle-fill"},
    Entry{"gauge.with.needle.fill", "power-profile-performance", "gauge"},
    Entry{"globe", "applications-internet", "globe"},
    Entry{"hand.raised.slash", "security-high", "hand-raised-slash"},
    Entry{"hand.tap", "input-mouse", "hand-tap"},
    Entry{"info.circle", "dialog-information", "info-circle"},
    Entry{"info.circle.fill", "dialog-information", "info-circle-fill"},
    Entry{"key", "dialog-password", "key"},
    Entry{"keyboard", "input-keyboard", "keyboard"},
    Entry{"largecircle.fill.circle", "radio-checked", "radio-selected"},
    Entry{"magnifyingglass", "edit-find", "magnifyingglass"},
    Entry{"map", "map", "map"},
    Entry{"message.fill", "internet-chat", "text-bubble"},
    Entry{"mic.circle", "audio-input-microphone", "mic-circle"},
    Entry{"mic.circle.fill", "audio-input-microphone", "mic-circle-fill"},
    Entry{"mic.fill", "audio-input-microphone", "mic"},
    Entry{"mic.slash", "microphone-sensitivity-muted", "mic-slash"},
    Entry{"note.text", "accessories-text-editor", "note-text"},
    Entry{"number.square", "accessories-calculator", "number-square"},
    Entry{"pause", "media-playback-pause", "pause"},
    Entry{"person.2.fill", "system-users", "person-2"},
    Entry{"person.circle", "avatar-default", "person-circle"},
    Entry{"play.fill", "media-playback-start", "play"},
    Entry{"plus", "list-add", "plus"},
    Entry{"questionmark.app", "application-x-executable", "questionmark-app"},
    Entry{"sparkle", "starred", "sparkles"},
    Entry{"sparkles", "starred", "sparkles"},
    Entry{"speaker.slash", "audio-volume-muted", "speaker-slash"},
    Entry{"speaker.wave.2", "audio-volume-high", "speaker-wave"},
    Entry{"speaker.wave.2.fill", "audio-volume-high", "speaker-wave"},
    Entry{"stop.circle.fill", "media-playback-stop", "stop-circle-fill"},
    Entry{"stop.fill", "media-playback-stop", "stop"},
    Entry{"text.badge.plus", "list-add", "text-badge-plus"},
    Entry{"text.bubble", "internet-chat", "text-bubble"},
    Entry{"textformat", "preferences-desktop-font", "textformat"},
    Entry{"textformat.size", "preferences-desktop-font", "textformat"},
    Entry{"trash", "user-trash", "trash"},
    Entry{"trash.fill", "user-trash-full", "trash"},
    Entry{"waveform", "audio-x-generic", "waveform"},
    Entry{"xmark", "window-close", "xmark"},
    Entry{"xmark.circle", "window-close", "xmark-circle"},
    Entry{"xmark.circle.fill", "dialog-error", "xmark-circle-fill"},
    Entry{"zzz", "system-suspend", "zzz"},
};

// Read on each call to icon(); icons already handed out do not change with it.
std::atomic<bool> themeIconsEnabled{true};

// The SVG's text, read once per file; drawn colours are substituted at render time.
QByteArray svgSource(std::string_view fallback) {
    // Keyed by file name and not by symbol, so symbols that share a drawing share one read.
    static QHash<QString, QByteArray> cache;
    // A string_view need not end in a null character, so its length is passed along.
    const QString key = QString::fromUtf8(fallback.data(), static_cast<qsizetype>(fallback.size()));
    if (auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    QByteArray bytes;
    if (const auto path = Resources::pathForResource(fallback, "svg", "icons")) {
        QFile file(QString::fromStdString(path->string()));
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
    }
    // A missing or unreadable file is stored too, as empty bytes, so it is not looked for again
    // while the program runs.
    cache.insert(key, bytes);
    return bytes;
}

// Asks for the palette on each call, so new drawings follow a palette change while finished
// pixmaps keep their old ink.
QColor textColour() {
    return QApplication::palette().color(QPalette::WindowText);
}

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const Entry> table() {
    return entries;
}

std::optional<Entry> entry(std::string_view symbol) {
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), symbol,
        [](const Entry& entry, std::string_view name) { return entry.symbol < name; });
    // lower_bound gives the first entry not less than the name, which need not be the name itself:
    // "mic" lands on "mic.circle" and is rejected here. A name sorting after "zzz" gives end(),
    // which must be tested before it is dereferenced.
    if (found == entries.end() || found->symbol != symbol) {
        return std::nullopt;
    }
    return *found;
}

QPixmap fallbackPixmap(std::string_view symbol, int size, const QColor& colour) {
    const auto found = entry(symbol);
    if (!found || size <= 0) {
        return {};
    }
    // This is a copy that shares its data with the cache until replace() changes it. The cached
    // text therefore keeps its "currentColor" marks for the next colour.
    QByteArray source = svgSource(found->fallback);
    if (source.isEmpty()) {
        return {};
    }
    const QColor ink = colour.isValid() ? colour : textColour();
    // The colour goes in as #rrggbb without its alpha, which the painter's opacity supplies below.
    // Red at alpha 128 becomes "#ff0000" drawn at about 0.5 opacity.
    source.replace("currentColor", ink.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        return {};
    }
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so without this the area around the strokes could show
    // leftover pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(ink.alphaF());
    renderer.render(&painter);
    return pixmap;
}

QIcon icon(Symbol symbol, const QColor& colour) {
    const auto found = entry(symbol.name);
    if (!found) {
        return {};
    }
    // A valid colour skips the theme even when it has the icon.
    if (!colour.isValid() && themeIconsEnabled) {
        const QString themeName = QString::fromUtf8(
            found->themeName.data(), static_cast<qsizetype>(found->themeName.size()));
        // Checked first because fromTheme() gives a null icon for an unknown name, and returning
        // that would bypass our own SVG.
        if (QIcon::hasThemeIcon(themeName)) {
            return QIcon::fromTheme(themeName);
        }
    }
    QIcon result;
    // Several sizes let Qt pick one near the size it needs, as it does not enlarge an icon's
    // pixmaps. An invalid colour is passed on as it is, and fallbackPixmap() replaces it with the
    // text colour. The pixmaps are fixed once drawn, so a caller that wants new palette colours
    // must ask for the icon again.
    for (const int size : {16, 24, 32, 48, 64}) {
        const QPixmap pixmap = fallbackPixmap(symbol.name, size, colour);
        // If the SVG cannot be read or parsed, each size comes back null and the result is a null
        // icon, the same as for an unknown symbol.
        if (!pixmap.isNull()) {
            result.addPixmap(pixmap);
        }
    }
    return result;
}

void setThemeIconsEnabled(bool enabled) {
    themeIconsEnabled = enabled;
}

}  // namespace dictova::SymbolIcons
