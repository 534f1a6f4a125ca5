/*
 * Turns one stored transcript and the row's current flags into plain values that a widget can
 * compare and draw. Nothing is kept between calls, but the day label is worked out against the
 * calendar's current time, so the same arguments can give a different model a day later. Detail
 * sections are built on the same call, through the details presenter, while the row is expanded.
 */
#include "ui/history/TranscriptRowPresenter.h"

#include "core/common/InterfaceText.h"
#include "ui/history/TranscriptFormatting.h"

namespace dictova {

TranscriptRowModel presentTranscriptRow(const Transcript& transcript, bool isPlaying,
                                        bool isExpanded, bool showCopied,
                                        const DisplayCalendar& calendar,
                                        const ApplicationLookup& lookup) {
    TranscriptRowModel row;
    row.text = QString::fromStdString(transcript.text);
    // An empty std::function throws when called, so a missing lookup is treated like a missing
    // identifier. The name is set only after an icon was found: an application that is not
    // installed leaves both fields empty.
    if (transcript.sourceAppBundleID && lookup) {
        row.applicationIcon = lookup(*transcript.sourceAppBundleID);
        if (row.applicationIcon && transcript.sourceAppName) {
            row.applicationName = QString::fromStdString(*transcript.sourceAppName);
        }
    }
    row.day = TranscriptFormatting::relativeDayLabel(transcript.timestamp, calendar);
    row.time = TranscriptFormatting::shortTime(transcript.timestamp, calendar);
    row.duration = TranscriptFormatting::seconds(transcript.duration);

    row.details = {"info.circle"_symbol, isExpanded ? RowTint::blue : RowTint::secondary,
                   isExpanded ? "Hide details" : "Show details", nullptr};
    row.copy = showCopied ? TranscriptRowButton{"checkmark"_symbol, RowTint::green,
                                                "Copy to clipboard", interfaceText("Copied")}
                          : TranscriptRowButton{"doc.on.doc.fill"_symbol, RowTint::secondary,
                                                "Copy to clipboard", nullptr};
    row.play =
        isPlaying
            ? TranscriptRowButton{"stop.fill"_symbol, RowTint::blue, "Stop playback", nullptr}
            : TranscriptRowButton{"play.fill"_symbol, RowTint::secondary, "Play audio", nullptr};
    row.remove = {"trash.fill"_symbol, RowTint::secondary, "Delete transcript", nullptr};
    // Collapsed, the field stays without a value, which differs from an empty list: the view
    // decides by has_value() whether a details block exists.
    if (isExpanded) {
        row.detailSections = presentTranscriptDetails(transcript, calendar);
    }
    return row;
}

}  // namespace dictova
