// The History tab: no transcripts, a list, and one row with its details open.
#include <QDateTime>
#include <QTimeZone>

#include "core/files/Resources.h"
#include "ui/gallery/Gallery.h"
#include "ui/history/HistoryView.h"

namespace dictova {
namespace {

// Builds the History pages from fixed data: sample transcripts, an in-memory history and settings,
// and an environment with its own clock, zone and application lookup. Each page goes through
// page(), which puts the history into a feature state and pairs a fixture store with the
// environment. Sample times and the clock come from this one helper, all in December 2026 Berlin
// time, so a transcript's age is the same on every run.
QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone("Europe/Berlin"));
}

// Qt counts milliseconds and Date takes seconds; dividing by 1000.0 as a double keeps the
// fraction.
Date dateOf(const QDateTime& moment) {
    return Date::fromUnix(static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0);
}

// `name` goes into the settings key, as it does into the history key in page(), so each page uses
// keys of its own.
HistoryView::Environment environment(const std::string& name, bool saving) {
    DictovaSettings settings;
    settings.saveTranscriptionHistory = saving;
    HistoryView::Environment environment{
        Shared<DictovaSettings>::inMemory("gallerySettings." + name, settings), {}, {}, {}};
    // The clock stands at 17 December, 10:00. Against it the samples are 18 minutes old, from the
    // day before, three days back and two weeks back.
    environment.calendar.now = [] { return at(17, 10, 0); };
    environment.calendar.zone = QTimeZone("Europe/Berlin");
    // Dates as the interface language writes them (the gallery's language sets the default).
    environment.calendar.locale = QLocale();
    // Two "installed" applications, drawn with icons of our own.
    environment.lookupApplication = [](const std::string& id) -> std::optional<QString> {
        // An id other than these two gives no path, as for an application that is not installed.
        const char* icon = id == "org.mozilla.firefox"    ? "globe"
                           : id == "org.gnome.TextEditor" ? "note-text"
                                                          : nullptr;
        if (icon == nullptr) {
            return std::nullopt;
        }
        // A missing icon file gives the same empty result as an unknown id, so the lookup itself
        // does not fail.
        const auto path = Resources::pathForResource(icon, "svg", "icons");
        return path ? std::optional(QString::fromStdString(path->string())) : std::nullopt;
    };
    return environment;
}

// A state over its own history value, so the application's history file is never opened.
HistoryFeature::State stateOver(Shared<TranscriptionHistory> history) {
    return HistoryFeature::State{.transcriptionHistory = std::move(history),
                                 .playingTranscriptID = {},
                                 .audioPlayer = {},
                                 .audioPlayerController = {},
                                 .expandedTranscriptIDs = {}};
}

TranscriptionHistory sampleHistory() {
    TranscriptionHistory history;
    // Returns a reference to the stored entry so the caller can fill in further fields. Finish
    // with it before the next add, because push_back may move the entries of a growing vector.
    auto add = [&](std::string text, QDateTime when, double duration) -> Transcript& {
        Transcript entry;
        entry.id = Uuid::random();
        entry.text = std::move(text);
        entry.timestamp = dateOf(when);
        entry.duration = duration;
        entry.audioPath = "/tmp/none.wav";
        history.history.push_back(entry);
        return history.history.back();
    };
    // The newest transcript comes first and is the one page() expands, so it alone carries the
    // processing details; its long names show how the row copes with little room.
    Transcript& first =
        add("Let's move the design review to Thursday afternoon, and please send the updated "
            "mock-ups to the whole team before then so everyone has time to look at them.",
            at(17, 9, 42), 8.4);
    first.sourceAppBundleID = "org.mozilla.firefox";
    first.sourceAppName = "Firefox Developer Edition (Nightly Channel)";
    first.language = "en";
    first.asrVendor = "Whisper";
    first.asrModel = "ggml-large-v3-turbo-q5_0-distil-multilingual-2026";
    first.asrProcessingTime = 0.84;
    first.rawAsrText = "lets move the design review to thursday afternoon and please send...";
    first.wasEnhanced = true;
    first.aiVendor = "OpenRouter (Anthropic via European Gateway)";
    first.aiModel = "anthropic/claude-sonnet-4-6-extended-thinking-preview";
    first.aiContext = "email";
    first.aiPrompt = "Rewrite the dictated text as a clear, friendly e-mail paragraph.";
    first.totalProcessingTime = 2.31;
    Transcript& second = add("Buy milk, eggs and coffee.", at(16, 18, 5), 2.0);
    second.sourceAppBundleID = "org.gnome.TextEditor";
    second.sourceAppName = "Text Editor";
    // The language is set through the returned reference at once, so none is kept across the next
    // add.
    add("今天的會議改到下午三點。", at(14, 11, 20), 3.7).language = "zh-Hant";
    add("Remember to call the dentist.", at(3, 8, 0), 1.2);
    return history;
}

// With `expandFirst` the history needs at least two transcripts: the first is opened and the
// second is marked as playing.
std::unique_ptr<QWidget> page(const std::string& name, TranscriptionHistory history, bool saving,
                              bool expandFirst) {
    HistoryFeature::State state =
        stateOver(Shared<TranscriptionHistory>::inMemory("galleryHistory." + name, history));
    if (expandFirst && !history.history.empty()) {
        // The ids are random on each run, so they are read from the same history value the store
        // was given rather than written out.
        state.expandedTranscriptIDs = {history.history.front().id};
        state.playingTranscriptID = history.history[1].id;
    }
    return std::make_unique<HistoryView>(gallery::fixtureStore<HistoryFeature>(std::move(state)),
                                         environment(name, saving));
}

}  // namespace

DICTOVA_GALLERY_PAGE(History_Empty, QSize(510, 640)) {
    return page("empty", {}, true, false);
}

// The same four transcripts as the list page, with only the saving setting turned off.
DICTOVA_GALLERY_PAGE(History_Disabled, QSize(510, 640)) {
    return page("disabled", sampleHistory(), false, false);
}

DICTOVA_GALLERY_PAGE(History_List, QSize(510, 640)) {
    return page("list", sampleHistory(), true, false);
}

DICTOVA_GALLERY_PAGE(History_ExpandedTranscript, QSize(510, 900)) {
    return page("expanded", sampleHistory(), true, true);
}

}  // namespace dictova
