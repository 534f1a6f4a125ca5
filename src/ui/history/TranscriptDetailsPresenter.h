// What a transcript's details show: sections of label-value rows and folded texts, built from
// the stored transcript alone. Labels and titles are English keys (the widget localizes
// them); values are shown as they are.
#pragma once

#include <QString>

#include <vector>

#include "core/records/Transcript.h"
#include "ui/history/DisplayCalendar.h"

namespace dictova {

struct TranscriptDetailRow {
    const char* label;
    QString value;
    friend bool operator==(const TranscriptDetailRow& a, const TranscriptDetailRow& b) {
        return QString::fromUtf8(a.label) == QString::fromUtf8(b.label) && a.value == b.value;
    }
};

// A text folded under a title, shown when the user opens it.
struct TranscriptDisclosure {
    const char* title;
    QString text;
    bool monospaced = false;
    friend bool operator==(const TranscriptDisclosure& a, const TranscriptDisclosure& b) {
        return QString::fromUtf8(a.title) == QString::fromUtf8(b.title) && a.text == b.text &&
               a.monospaced == b.monospaced;
    }
};

struct TranscriptDetailSection {
    const char* title;
    std::vector<TranscriptDetailRow> rows;
    std::vector<TranscriptDisclosure> disclosures;
    friend bool operator==(const TranscriptDetailSection& a, const TranscriptDetailSection& b) {
        return QString::fromUtf8(a.title) == QString::fromUtf8(b.title) && a.rows == b.rows &&
               a.disclosures == b.disclosures;
    }
};

std::vector<TranscriptDetailSection> presentTranscriptDetails(const Transcript& transcript,
                                                              const DisplayCalendar& calendar);

// The flag and name of a language code ("en" gives "🇺🇸 English", "auto" the localized
// "Auto-detect"); a code the table does not know is shown as it is.
QString languageDisplayName(const QString& code);

// "code" gives "Code", "mail APP" gives "Mail App".
QString capitalizedWords(const QString& text);

}  // namespace dictova
