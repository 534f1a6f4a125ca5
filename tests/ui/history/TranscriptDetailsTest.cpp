// A transcript's details: which sections and rows show for which stored fields.
#include <QLabel>
#include <QToolButton>

#include <string>
#include <vector>

#include "HistoryUiSupport.h"
#include "ui/common/InkProbe.h"
#include "ui/history/TranscriptDetailSections.h"
#include "ui/history/TranscriptDetailsPresenter.h"

namespace dictova::testing {
namespace {

// "Section[Label=value, ...; +Folded]" per section, joined by " | "; the date row reads "Date".
std::string summary(const std::vector<TranscriptDetailSection>& sections) {
    // Checks the details in two layers. summary() flattens the sections that
    // presentTranscriptDetails makes into one line, so a table of transcripts can be compared with
    // plain strings. The later tests put the same sections into the TranscriptDetailSections
    // widget, to see that folded texts open on a click and that headings are not cut off. A fixed
    // calendar and a default duration of 4.2 seconds keep the results the same on each run.
    std::string text;
    for (const auto& section : sections) {
        text += (text.empty() ? "" : " | ") + std::string(section.title) + "[";
        std::string rows;
        for (const auto& row : section.rows) {
            rows += (rows.empty() ? "" : ", ") + std::string(row.label);
            // The date is left out here because its text depends on the calendar's locale;
            // DateRowAndWordCapitals checks it.
            if (std::string(row.label) != "Date") {
                rows += "=" + row.value.toStdString();
            }
        }
        for (const auto& entry : section.disclosures) {
            // Folded entries give only their title, so the expected strings don't show whether the
            // right text lies beneath.
            rows += "; +" + std::string(entry.title) + (entry.monospaced ? " (mono)" : "");
        }
        text += rows + "]";
    }
    return text;
}

TEST_F(HistoryUiTest, DetailSectionsFollowTheStoredFields) {
    struct Case {
        const char* name;
        // Changes only the fields the case is about; the rest keep the values transcript() gives
        // them.
        std::function<void(Transcript&)> fill;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"only the required fields", [](Transcript&) {},
         "Transcription Details[Date, Duration=4.2s]"},
        {"source and automatic language",
         [](Transcript& t) {
             t.sourceAppName = "Mail";
             // "auto" is no language of its own and is shown in words.
             t.language = "auto";
         },
         "Transcription Details[Date, Source=Mail, Language=Auto-detect, Duration=4.2s]"},
        {"a language of the table", [](Transcript& t) { t.language = "zh-Hant"; },
         "Transcription Details[Date, Language=🇹🇼 繁體中文, Duration=4.2s]"},
        {"codes outside the table stay as they are", [](Transcript& t) { t.language = "en-US"; },
         "Transcription Details[Date, Language=en-US, Duration=4.2s]"},
        {"speech recognition with an empty model",
         [](Transcript& t) {
             t.asrVendor = "Whisper";
             // An empty recognition model still gets a row, shown as "Model=", whereas an empty AI
             // model in the enhanced case below gets none.
             t.asrModel = "";
             // Rounded to one decimal, so 0.84 reads "0.8s". It shows twice, in the recognition
             // section and under Performance.
             t.asrProcessingTime = 0.84;
             t.rawAsrText = "raw";
         },
         "Transcription Details[Date, Duration=4.2s] | Speech Recognition[Vendor=Whisper, "
         "Model=, Processing Time=0.8s; +Raw ASR Result] | Performance[ASR Time=0.8s]"},
        {"the system recogniser in this desktop's words",
         [](Transcript& t) { t.asrVendor = "Apple Speech Recognition"; },
         "Transcription Details[Date, Duration=4.2s] | Speech Recognition[Vendor=System speech "
         "recogniser]"},
        {"a time and raw text without vendor or model",
         [](Transcript& t) {
             // With neither vendor nor model there is no recognition section, so the raw text has
             // no place to show and the time appears only under Performance.
             t.asrProcessingTime = 0.84;
             t.rawAsrText = "raw";
         },
         "Transcription Details[Date, Duration=4.2s] | Performance[ASR Time=0.8s]"},
        {"AI fields without the enhanced flag",
         [](Transcript& t) {
             // The enhanced flag is not set, so vendor and model are left out, but the total time
             // still shows.
             t.aiVendor = "OpenAI";
             t.aiModel = "gpt";
             t.asrProcessingTime = 0.84;
             t.totalProcessingTime = 2.31;
         },
         "Transcription Details[Date, Duration=4.2s] | Performance[ASR Time=0.8s, "
         "Total Time=2.3s]"},
        {"AI fields with the flag false",
         [](Transcript& t) {
             // False counts the same as not set: no AI section.
             t.wasEnhanced = false;
             t.aiVendor = "OpenAI";
         },
         "Transcription Details[Date, Duration=4.2s]"},
        {"an enhanced transcript",
         [](Transcript& t) {
             t.wasEnhanced = true;
             t.aiVendor = "OpenAI";
             t.aiModel = "";
             t.aiContext = "code";
             t.aiPrompt = "Fix it";
             // Doesn't reach the result: the expected AI time is the total less the recognition
             // time, 2.31 - 0.84 = 1.47, shown as "1.5s", and not 9.
             t.aiProcessingTime = 9;
             t.asrProcessingTime = 0.84;
             t.totalProcessingTime = 2.31;
         },
         "Transcription Details[Date, Duration=4.2s] | AI Processing[Vendor=OpenAI, "
         "App Context=Code; +Prompt (mono)] | Performance[ASR Time=0.8s, AI Time=1.5s, "
         "Total Time=2.3s]"},
    };
    for (const auto& row : cases) {
        // Made anew for each case, so no field carries over from the one before.
        Transcript entry = transcript("hello");
        row.fill(entry);
        EXPECT_EQ(summary(presentTranscriptDetails(entry, fixedCalendar())), row.expected)
            << row.name;
    }
}

TEST_F(HistoryUiTest, DateRowAndWordCapitals) {
    const auto sections = presentTranscriptDetails(transcript("hello"), fixedCalendar());
    // The date is the first row of the first section, also when no optional field is stored.
    const QString date = sections.front().rows.front().value;
    EXPECT_TRUE(date.startsWith("December 17, 2026")) << date.toStdString();
    EXPECT_FALSE(date.contains("Thursday")) << date.toStdString();
    // The first letter of each word is raised and the rest lowered, so "APP" becomes "App". A
    // hyphen starts a new word.
    EXPECT_EQ(capitalizedWords("mail APP"), "Mail App");
    EXPECT_EQ(capitalizedWords("e-mail"), "E-Mail");
}

TEST_F(HistoryUiTest, FoldedTextsStartClosed) {
    Transcript entry = transcript("hello");
    entry.asrVendor = "Whisper";
    entry.rawAsrText = "raw words";
    TranscriptDetailSections block(presentTranscriptDetails(entry, fixedCalendar()));
    // A child of a hidden widget is never visible, so without this the check for the closed text
    // would pass for the wrong reason.
    block.show();
    auto* folded = block.findChild<QLabel*>("disclosedText");
    ASSERT_NE(folded, nullptr);
    EXPECT_FALSE(folded->isVisible());
    // Found by type alone, which works because the raw text is the only folded entry in this
    // transcript.
    block.findChild<QToolButton*>()->click();
    EXPECT_TRUE(folded->isVisible());
    EXPECT_EQ(folded->text(), "raw words");
}

// Capitals with marks reach beyond the font's ascent and descent ("Ế", "É", "Ó", "Ệ" at
// caption size), and so do the Devanagari and Thai letters' parts below the line; a heading
// sized to the font's line cuts the marks off.
TEST_F(HistoryUiTest, SectionHeadingsShowTheMarksAboveTheirCapitals) {
    // These fields bring out all four sections: details, recognition, AI and performance. That is
    // the count of headings asserted below.
    Transcript entry = transcript("hello");
    entry.asrVendor = "Whisper";
    entry.wasEnhanced = true;
    entry.aiVendor = "OpenAI";
    entry.asrProcessingTime = 0.84;
    entry.totalProcessingTime = 2.31;
    for (const char* language : {"vi", "fr", "es", "th", "hi"}) {
        // Applied before the sections are made, since their titles are looked up then. The next
        // test's SetUp puts English back.
        Localization::apply(language);
        TranscriptDetailSections block(presentTranscriptDetails(entry, fixedCalendar()));
        // Just the height the block asks for, so no spare room can hide a heading that asks for
        // too little.
        block.resize(460, block.sizeHint().height());
        block.show();
        const auto headings = block.findChildren<QLabel*>("sectionTitle");
        ASSERT_EQ(headings.size(), 4) << language;
        for (QLabel* heading : headings) {
            // Equal values mean that no ink of the heading is lost at its present size.
            const auto [shown, needed] = inkShownAndNeeded(*heading);
            EXPECT_EQ(shown, needed) << language << ": " << heading->text().toStdString();
        }
    }
}

}  // namespace
}  // namespace dictova::testing
