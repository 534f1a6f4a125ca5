// What one transcript row shows: its text, the footer (source application, day, time,
// duration) and the state of its four buttons. The row knows nothing of the store.
#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Transcript.h"
#include "ui/common/Symbol.h"
#include "ui/history/DisplayCalendar.h"
#include "ui/history/TranscriptDetailsPresenter.h"

namespace dictova {

// Finds an installed application by the identifier a transcript stored; gives its icon (an
// icon-theme name or a file path), none when no such application is installed.
using ApplicationLookup = std::function<std::optional<QString>(const std::string& identifier)>;

enum class RowTint { secondary, blue, green };

struct TranscriptRowButton {
    Symbol symbol;
    RowTint tint = RowTint::secondary;
    const char* tooltip = "";
    const char* caption = nullptr;  // text beside the symbol, when there is one
    friend bool operator==(const TranscriptRowButton& a, const TranscriptRowButton& b) {
        return a.symbol == b.symbol && a.tint == b.tint &&
               QString::fromUtf8(a.tooltip) == QString::fromUtf8(b.tooltip) &&
               QString::fromUtf8(a.caption ? a.caption : "") ==
                   QString::fromUtf8(b.caption ? b.caption : "");
    }
};

struct TranscriptRowModel {
    QString text;
    // The source application, only when it is installed: its icon, then its stored name.
    std::optional<QString> applicationIcon;
    std::optional<QString> applicationName;
    QString day;
    QString time;
    QString duration;
    TranscriptRowButton details;
    TranscriptRowButton copy;
    TranscriptRowButton play;
    TranscriptRowButton remove;
    // Present only while the row is expanded.
    std::optional<std::vector<TranscriptDetailSection>> detailSections;

    bool operator==(const TranscriptRowModel&) const = default;
};

TranscriptRowModel presentTranscriptRow(const Transcript& transcript, bool isPlaying,
                                        bool isExpanded, bool showCopied,
                                        const DisplayCalendar& calendar,
                                        const ApplicationLookup& lookup);

}  // namespace dictova
