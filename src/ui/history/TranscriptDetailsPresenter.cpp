/*
 * Turns one transcript into the sections of its detail block, in a fixed order: the general
 * details, then speech recognition, AI processing and performance where there is something to
 * tell. Optional fields that are absent leave out their row or folded text instead of showing a
 * blank. Section titles and row labels stay English keys, which the widget code translates, while
 * the values are finished text.
 */
#include "ui/history/TranscriptDetailsPresenter.h"

#include <map>

#include "ui/common/Localization.h"
#include "ui/history/TranscriptFormatting.h"

namespace dictova {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

// Languages are named in their own script, so the table can be static and need not follow the
// interface language. A code without an entry comes back unchanged: "xx" shows as "xx".
QString languageDisplayName(const QString& code) {
    static const std::map<QString, QString> names{
        {"zh-Hant", "🇹🇼 繁體中文"}, {"en", "🇺🇸 English"},
        {"ja", "🇯🇵 日本語"},        {"ko", "🇰🇷 한국어"},
        {"es", "🇪🇸 Español"},       {"fr", "🇫🇷 Français"},
        {"de", "🇩🇪 Deutsch"},       {"it", "🇮🇹 Italiano"},
        {"pt", "🇧🇷 Português"},     {"zh-Hans", "🇨🇳 简体中文"},
        {"nl", "🇳🇱 Nederlands"},    {"pl", "🇵🇱 Polski"},
        {"ru", "🇷🇺 Русский"},       {"sv", "🇸🇪 Svenska"},
        {"tr", "🇹🇷 Türkçe"},        {"ar", "🇸🇦 العربية"},
        {"hi", "🇮🇳 हिन्दी"},         {"vi", "🇻🇳 Tiếng Việt"},
        {"th", "🇹🇭 ไทย"},           {"id", "🇮🇩 Bahasa Indonesia"},
    };
    if (code == QStringLiteral("auto")) {
        // Looked up each time: the interface language may have changed.
        return localized("Auto-detect");
    }
    const auto found = names.find(code);
    return found == names.end() ? code : found->second;
}

QString capitalizedWords(const QString& value) {
    // Lowering everything first also flattens capitals inside words, and any character that is
    // neither letter nor digit starts a new word: "code_EDITOR tools" becomes "Code_Editor Tools".
    QString result = value.toLower();
    bool wordStart = true;
    for (auto& character : result) {
        if (character.isLetterOrNumber()) {
            if (wordStart) {
                character = character.toUpper();
            }
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

std::vector<TranscriptDetailSection> presentTranscriptDetails(const Transcript& t,
                                                              const DisplayCalendar& calendar) {
    using TranscriptFormatting::seconds;
    std::vector<TranscriptDetailSection> sections;

    // This section is present for every transcript, since its date and duration rows do not depend
    // on optional fields.
    TranscriptDetailSection details{"Transcription Details", {}, {}};
    details.rows.push_back(
        {"Date", TranscriptFormatting::longDateShortTime(t.timestamp, calendar)});
    if (t.sourceAppName) {
        details.rows.push_back({"Source", text(*t.sourceAppName)});
    }
    if (t.language) {
        details.rows.push_back({"Language", languageDisplayName(text(*t.language))});
    }
    details.rows.push_back({"Duration", seconds(t.duration)});
    sections.push_back(std::move(details));

    // The vendor or the model decides whether the section exists. With neither, the raw text is
    // not shown, but a recognition time still appears under Performance.
    if (t.asrVendor || t.asrModel) {
        TranscriptDetailSection speech{"Speech Recognition", {}, {}};
        if (t.asrVendor) {
            // The system recogniser is named as this desktop names it; engines and vendors
            // keep their own names.
            speech.rows.push_back({"Vendor", *t.asrVendor == Transcript::systemRecognizerVendor
                                                 ? localized(text(*t.asrVendor))
                                                 : text(*t.asrVendor)});
        }
        if (t.asrModel) {
            speech.rows.push_back({"Model", text(*t.asrModel)});
        }
        if (t.asrProcessingTime) {
            speech.rows.push_back({"Processing Time", seconds(*t.asrProcessingTime)});
        }
        if (t.rawAsrText) {
            speech.disclosures.push_back({"Raw ASR Result", text(*t.rawAsrText), false});
        }
        sections.push_back(std::move(speech));
    }

    // A missing flag counts as not enhanced, and the AI fields are then ignored even if they hold
    // values.
    const bool enhanced = t.wasEnhanced.value_or(false);
    if (enhanced) {
        TranscriptDetailSection ai{"AI Processing", {}, {}};
        if (t.aiVendor) {
            ai.rows.push_back({"Vendor", text(*t.aiVendor)});
        }
        // An empty model name is treated like an absent one, so no row with a blank value appears.
        if (t.aiModel && !t.aiModel->empty()) {
            ai.rows.push_back({"Model", text(*t.aiModel)});
        }
        if (t.aiContext) {
            ai.rows.push_back({"App Context", capitalizedWords(text(*t.aiContext))});
        }
        if (t.aiPrompt) {
            ai.disclosures.push_back({"Prompt", text(*t.aiPrompt), true});
        }
        sections.push_back(std::move(ai));
    }

    if (t.asrProcessingTime || t.totalProcessingTime) {
        TranscriptDetailSection performance{"Performance", {}, {}};
        if (t.asrProcessingTime) {
            performance.rows.push_back({"ASR Time", seconds(*t.asrProcessingTime)});
        }
        // The AI time is not stored but derived as the total less the recognition time: 3.2 s in
        // total with 1.2 s of recognition gives 2.0 s. It needs both times, and it is left out for
        // transcripts that were not enhanced, where the remainder would not be AI work.
        if (enhanced && t.asrProcessingTime && t.totalProcessingTime) {
            performance.rows.push_back(
                {"AI Time", seconds(*t.totalProcessingTime - *t.asrProcessingTime)});
        }
        if (t.totalProcessingTime) {
            performance.rows.push_back({"Total Time", seconds(*t.totalProcessingTime)});
        }
        sections.push_back(std::move(performance));
    }
    return sections;
}

}  // namespace dictova
