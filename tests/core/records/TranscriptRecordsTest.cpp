/*
 * Checks how transcript histories and usage totals are turned into JSON text and back, and how the
 * totals grow. Documents are pasted together as text by entry and historyOf, so that they can hold
 * faults no writer would produce, while records come from minimalTranscript and fullTranscript.
 * Table tests fix which documents can be read and what the errors say. Further tests hold the
 * streaming history reader and writer against the general path through a Json tree, which serves
 * as the reference, and compare whole output with output in pieces. The remaining ones cover
 * adding dictations, derived figures and character counting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/TranscriptionHistory.h"
#include "core/records/UsageStats.h"

namespace dictova {
namespace {

using json::Json;
using json::JsonError;

// Upper case on purpose: the writing tests look for exactly this form, and the lower-case test
// derives its input from it.
const char* const kId = "6F1C2A4E-93B1-4C39-9D57-0D6A7C0E2B11";

// Both arguments are raw JSON. extra goes in after the duration, so it must bring its own leading
// comma, and a key it repeats comes last in the object. duration is pasted without quotes:
// entry("", "\"1.5\"") gives a string where a number belongs, and entry("", "true") a boolean.
std::string entry(const std::string& extra = "", const std::string& duration = "1.5") {
    return std::string(R"({"id":")") + kId +
           R"(","timestamp":700000000.25,"text":"hello","audioPath":"file:///tmp/a%20b.wav",)" +
           R"("duration":)" + duration + extra + "}";
}

// Puts the entries between the brackets as they are, so callers supply the commas between them. An
// empty string gives an empty list. The part before the first entry is 12 characters long, which
// the tests that cut a document short rely on.
std::string historyOf(const std::string& entries) {
    return R"({"history":[)" + entries + "]}";
}

// Sets the five required fields and leaves each optional one unset, so a written record shows
// which keys are always present.
Transcript minimalTranscript(Uuid id, Date timestamp, std::string text,
                             std::filesystem::path audioPath, double duration) {
    Transcript t;
    t.id = id;
    t.timestamp = timestamp;
    t.text = std::move(text);
    t.audioPath = std::move(audioPath);
    t.duration = duration;
    return t;
}

// Fills the optional fields too, some with values that are set but look empty: wasEnhanced is
// false and aiModel is "". A writer that tested for truth or emptiness instead of presence would
// drop them. The fractions, such as .125 and 4.75, are exact in binary, so their written digits
// are predictable.
Transcript fullTranscript() {
    Transcript t;
    t.id = *Uuid::parse(kId);
    t.timestamp = Date{700000000.125};
    t.text = "Grüße, 世界";
    t.audioPath = "/home/user/.local/share/com.dictova.macos/Recordings/1700000000.5.wav";
    t.duration = 3.25;
    t.sourceAppBundleID = "org.mozilla.firefox";
    t.sourceAppName = "Firefox";
    t.language = "auto";
    t.asrVendor = "Whisper";
    t.asrModel = "openai_whisper-base";
    t.asrProcessingTime = 0.5;
    t.rawAsrText = "grüße welt";
    t.wasEnhanced = false;
    t.aiVendor = "OpenAI";
    t.aiModel = "";
    t.aiContext = "messaging";
    t.aiPrompt = "Fix the text.";
    t.aiProcessingTime = 1;
    t.totalProcessingTime = 4.75;
    return t;
}

// When errorPart is set, it only has to occur somewhere in the message, so a case can pin the full
// wording or just the path of the field.
struct HistoryCase {
    const char* name;
    std::string document;
    const char* errorPart;  // nullptr: the read succeeds
};

// GoogleTest finds this overload through the namespace of HistoryCase and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const HistoryCase& c, std::ostream* out) {
    *out << c.name;
}

class HistoryReading : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryReading, FollowsTheReadingRules) {
    const auto& c = GetParam();
    if (c.errorPart == nullptr) {
        EXPECT_NO_THROW(TranscriptionHistory::fromJsonText(c.document));
    } else {
        // Only JsonError is caught. Any other exception type leaves the test body and fails the
        // case, so the type of the error is part of what is checked.
        try {
            TranscriptionHistory::fromJsonText(c.document);
            FAIL() << "read succeeded";
        } catch (const JsonError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.errorPart));
        }
    }
}

// The lambda at the end turns each case name into part of the test name, so names must be unique
// and made of letters and digits only. Entry numbers in the expected errors count from zero: the
// bad duration in the third entry is history[2].duration. The truncated case keeps 60 characters,
// which ends inside the key "timestamp" of its only entry.
INSTANTIATE_TEST_SUITE_P(
    Transcript, HistoryReading,
    ::testing::Values(
        HistoryCase{"minimal", historyOf(entry()), nullptr},
        HistoryCase{"emptyList", historyOf(""), nullptr},
        HistoryCase{"unknownKeysIgnored",
                    R"({"version":3,"history":[)" + entry(R"(,"mood":"happy")") + "]}", nullptr},
        HistoryCase{"integerDurationIsADouble", historyOf(entry("", "2")), nullptr},
        HistoryCase{"nullOptional", historyOf(entry(R"(,"aiModel":null)")), nullptr},
        HistoryCase{"missingDuration",
                    historyOf(std::string(R"({"id":")") + kId +
                              R"(","timestamp":1,"text":"t","audioPath":"file:///a.wav"})"),
                    "history[0].duration: required value is missing"},
        HistoryCase{"wrongTypeDeepInsideOneEntry",
                    historyOf(entry() + "," + entry() + "," + entry("", "\"1.5\"")),
                    "history[2].duration: expected a number, got a string"},
        HistoryCase{"boolIsNotANumber", historyOf(entry("", "true")), "history[0].duration"},
        HistoryCase{"numberIsNotABool", historyOf(entry(R"(,"wasEnhanced":1)")),
                    "history[0].wasEnhanced: expected a boolean"},
        HistoryCase{"dateAsText",
                    historyOf(std::string(R"({"id":")") + kId +
                              R"(","timestamp":"2023-11-14T22:13:20Z","text":"t",)" +
                              R"("audioPath":"file:///a.wav","duration":1})"),
                    "history[0].timestamp"},
        HistoryCase{"relativeAudioPath",
                    historyOf(std::string(R"({"id":")") + kId +
                              R"(","timestamp":1,"text":"t","audioPath":"a.wav","duration":1})"),
                    "history[0].audioPath"},
        // The JSON escape gives a raw NUL, which must be refused as "%00" is: accepted, it
        // would be written back as "%00" and the next start would lose the whole history.
        HistoryCase{"nulInAudioPath",
                    historyOf(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":1,)"
                              R"("text":"t","audioPath":"file:///a\u0000b.wav","duration":1})"),
                    "history[0].audioPath"},
        HistoryCase{"escapedNulInAudioPath",
                    historyOf(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":1,)"
                              R"("text":"t","audioPath":"file:///a%00b.wav","duration":1})"),
                    "history[0].audioPath"},
        HistoryCase{"badUuid",
                    historyOf(R"({"id":"not-a-uuid","timestamp":1,"text":"t",)"
                              R"("audioPath":"file:///a.wav","duration":1})"),
                    "history[0].id"},
        HistoryCase{"historyMissing", R"({"entries":[]})", "history: required value is missing"},
        HistoryCase{"notAnObject", "[]", "expected an object"},
        HistoryCase{"truncated", historyOf(entry()).substr(0, 60), "not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranscriptJson, WritesOnlyTheRequiredKeysWhenNoOptionalIsSet) {
    const Transcript full = fullTranscript();
    const Transcript t =
        minimalTranscript(full.id, full.timestamp, full.text, full.audioPath, full.duration);
    const Json written = json::write(t);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    // ElementsAre also compares the order, so the keys must come out in this sequence and not
    // sorted by name. An unset optional gives no key at all, not a null.
    EXPECT_THAT(keys, ::testing::ElementsAre("id", "timestamp", "text", "audioPath", "duration"));
}

TEST(TranscriptJson, WritesTheStoredForms) {
    const std::string text = TranscriptionHistory{{fullTranscript()}}.toJsonText();
    EXPECT_THAT(text, ::testing::HasSubstr(std::string("\"id\":\"") + kId + "\""));
    EXPECT_THAT(text, ::testing::HasSubstr("\"timestamp\":700000000.125"));
    EXPECT_THAT(text, ::testing::HasSubstr(
                          "\"audioPath\":\"file:///home/user/.local/share/com.dictova.macos/"
                          "Recordings/1700000000.5.wav\""));
    EXPECT_THAT(text, ::testing::HasSubstr("\"wasEnhanced\":false"));
    // The next three checks search the whole text, values included. They hold only while no field
    // of fullTranscript contains the word null or a quote, colon and space in a row.
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("null")));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("\": ")));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("\n")));
}

TEST(TranscriptJson, LowerCaseIdentifiersAreReadAndWrittenInUpperCase) {
    std::string lower = kId;
    for (auto& c : lower) {
        // std::tolower is undefined for negative values, which a plain char may have, hence the
        // detour through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto history = TranscriptionHistory::fromJsonText(
        historyOf(std::string(R"({"id":")") + lower +
                  R"(","timestamp":1,"text":"t","audioPath":"file:///a.wav","duration":1})"));
    // The reader accepts either letter case, but string() gives upper case, so an identifier read
    // in lower case changes its form when saved again.
    EXPECT_EQ(history.history.at(0).id.string(), kId);
}

TEST(TranscriptJson, WritingThenReadingGivesAnEqualHistory) {
    // Values at the edges: a time before the reference date, an empty text, a duration of zero,
    // and a path whose space and ü have to survive the trip through a file URL.
    const Transcript minimal =
        minimalTranscript(Uuid::random(), Date{-5.5}, "", "/tmp/with space/ü.wav", 0);
    const TranscriptionHistory history{{fullTranscript(), minimal}};
    EXPECT_EQ(TranscriptionHistory::fromJsonText(history.toJsonText()), history);
}

// The first reading may change the form of a path, so nothing is compared with the original text.
// From then on the form has to be stable: reading what was written gives an equal record, and
// writing that gives the same bytes. Repeated or closing slashes, a host name and an escaped slash
// are where a conversion between path and URL could keep drifting with each save.
TEST(TranscriptJson, WhatIsReadIsWrittenSoItReadsBackTheSame) {
    for (const char* audioPath : {"file:///a//", "file:///a/", "file:///a//b.wav", "file:////",
                                  "file://localhost/a%2F/", "file:///a%20b/%C3%A9.wav"}) {
        SCOPED_TRACE(audioPath);
        const auto first = TranscriptionHistory::fromJsonText(historyOf(
            std::string(R"({"id":")") + kId + R"(","timestamp":1,"text":"t","audioPath":")" +
            audioPath + R"(","duration":1})"));
        const std::string written = first.toJsonText();
        const auto second = TranscriptionHistory::fromJsonText(written);
        EXPECT_EQ(second, first);
        EXPECT_EQ(second.toJsonText(), written);
    }
}

TEST(TranscriptJson, AnAudioPathHoldingANulIsNeverWritten) {
    Transcript t = fullTranscript();
    // The length is given because the constructor would otherwise stop at the NUL and leave "/a",
    // an ordinary path that can be written. The 8 counts the NUL as one character.
    t.audioPath = std::string("/a\0b.wav", 8);
    EXPECT_THROW(TranscriptionHistory{{t}}.toJsonText(), JsonError);
}

TEST(TranscriptJson, AbsentWasEnhancedDiffersFromFalse) {
    const auto absent = TranscriptionHistory::fromJsonText(historyOf(entry()));
    const auto withFalse =
        TranscriptionHistory::fromJsonText(historyOf(entry(R"(,"wasEnhanced":false)")));
    EXPECT_EQ(absent.history[0].wasEnhanced, std::nullopt);
    // An unset optional does not compare equal to false, so this passes only if the value was
    // really read.
    EXPECT_EQ(withFalse.history[0].wasEnhanced, false);
    EXPECT_NE(absent, withFalse);
}

// Only a text of no bytes counts as an empty history. A document of spaces is an error, as the
// comparison of the two readers further down shows.
TEST(TranscriptJson, EmptyDocumentIsAnEmptyHistory) {
    EXPECT_EQ(TranscriptionHistory::fromJsonText(""), TranscriptionHistory{});
}

TEST(TranscriptJson, NonFiniteNumberCannotBeWritten) {
    // JSON has no form for NaN or infinity, so the write has to throw rather than put out text
    // that could not be read back.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Transcript t = fullTranscript();
        t.aiProcessingTime = bad;
        EXPECT_THROW(TranscriptionHistory{{t}}.toJsonText(), JsonError);
    }
}

// The history is written as it goes rather than through a Json tree; the stored text must not
// change by a byte, odd characters included.
TEST(TranscriptJson, TheWrittenTextIsTheGeneralWritersByteForByte) {
    // Quotes in the path and numbers as large as 1e21 or as small as 1e-7 exercise the URL
    // escaping and the choice between plain and exponent notation.
    Transcript odd = minimalTranscript(Uuid::random(), Date{-0.1}, "", "/tmp/\"q\".wav", 1e21);
    // Covers short escapes, a control character, bytes that are not UTF-8 and characters of
    // several bytes. The space after \x07 is needed: a hex escape takes in every hex digit that
    // follows, and the b, a and d of "bad" are such digits.
    odd.text = std::string("tab\t nl\n quote\" back\\ bell\x07 bad\xff\xfe utf8 é 🎙");
    // The first byte of a two-byte UTF-8 sequence, with the text ending before the second.
    odd.rawAsrText = std::string("\xc3");
    odd.asrProcessingTime = 1e-7;
    odd.wasEnhanced = true;
    // No entry, one entry and three entries cover the empty brackets and the commas, with the odd
    // record in first and last place.
    for (const TranscriptionHistory& history :
         {TranscriptionHistory{}, TranscriptionHistory{{fullTranscript()}},
          TranscriptionHistory{{odd, fullTranscript(), odd}}}) {
        EXPECT_EQ(history.toJsonText(), json::dump(json::write(history)));
    }
    Transcript bad = fullTranscript();
    // The faulty record goes second, so the error has to carry the index 1 and cannot pass with a
    // fixed 0.
    bad.duration = std::nan("");
    try {
        TranscriptionHistory{{fullTranscript(), bad}}.toJsonText();
        ADD_FAILURE() << "a NaN was written";
    } catch (const JsonError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("history[1].duration"));
    }
}

TEST(TranscriptJson, ReadsALargeHistory) {
    // About 50 MB: big histories must load, not time out or crash.
    std::string document = R"({"history":[)";
    // One entry is about 550 bytes, 400 of them filler, so the loop below builds roughly 90,000
    // entries.
    const std::string one = entry(R"(,"rawAsrText":")" + std::string(400, 'x') + "\"");
    int count = 0;
    while (document.size() < 50'000'000) {
        // Puts a comma before each entry but the first, while count ends as the number of entries
        // to expect.
        if (count++ > 0) {
            document += ',';
        }
        document += one;
    }
    document += "]}";
    const auto history = TranscriptionHistory::fromJsonText(document);
    EXPECT_EQ(static_cast<int>(history.history.size()), count);
}

// The history is read entry by entry while its text is parsed, never as one tree of the whole
// document; the reader of the tree is the measure. Every document, good or bad, must read to the
// same history or fail with the same words through both.
TEST(TranscriptJson, TheHistoryReadsAsTheTreeReaderReadsItToTheWord) {
    const std::string good = entry();
    // Complete and well-formed JSON whose only fault is a number as text. Cases append to it or
    // cut it to see when that fault is reported and when something else overrides it.
    const std::string badText =
        std::string(R"({"id":")") + kId +
        R"(","timestamp":1,"text":5,"audioPath":"file:///a.wav","duration":1})";
    // Wrong in both id and text, so the two readers would name different fields if they checked
    // them in different orders.
    const std::string badId =
        R"({"id":"nope","timestamp":1,"text":5,"audioPath":"file:///a.wav","duration":1})";
    // 500 arrays, one inside the other, to be skipped as the value of an unknown key.
    const std::string deep = std::string(500, '[') + std::string(500, ']');
    struct Case {
        const char* name;
        std::string document;
        bool reads;
    };
    // The tree reader parses the whole document before it looks at a field, so a syntax error
    // anywhere wins over a wrong type earlier on, and the last of several equal keys counts. The
    // streaming reader meets the wrong field first and has to hold its error back. In "bad text,
    // then broken JSON" the bad entry is whole, and the cut at 200 characters falls inside the
    // next. In "cut short after an entry", 13 is the 12 characters before the first entry plus the
    // comma after it.
    const std::vector<Case> cases = {
        {"one entry", historyOf(good), true},
        {"no entries", historyOf(""), true},
        {"every field", TranscriptionHistory{{fullTranscript(), fullTranscript()}}.toJsonText(),
         true},
        {"unknown keys with nested values",
         historyOf(entry(R"(,"extra":{"a":[1,{"b":null}],"c":"]}\"{["})") + "," + good), true},
        {"unknown root keys around the history",
         R"({"before":[{"id":1},{}],"history":[)" + good + R"(],"after":{"x":[{}]}})", true},
        {"brackets and quotes inside texts",
         historyOf(entry(R"(,"rawAsrText":"a]}\"{[\\","aiPrompt":"\"history\":[{")")), true},
        {"escaped keys", R"({"h\u0069story":[)" + entry(R"(,"t\u0065xt":"again")") + "]}", true},
        {"deeply nested unknown value", R"({"x":)" + deep + R"(,"history":[)" + good + "]}", true},
        {"space after the document", historyOf(good) + " \n", true},
        {"a repeated history: the last one counts", R"({"history":[)" + badText + R"(],"history":[)" +
                                                       good + "]}",
         true},
        {"a repeated history that is null",
         R"({"history":[)" + good + R"(],"history":null})", false},
        {"a repeated history that is an object", R"({"history":[)" + good + R"(],"history":{}})",
         false},
        {"a history that is a number, then an array",
         R"({"history":5,"history":[)" + good + "]}", true},
        {"a repeated field: the last one counts",
         historyOf(badText.substr(0, badText.size() - 1) + R"(,"text":"fine"})"), true},
        {"a repeated field whose last value is wrong", historyOf(entry(R"(,"duration":"late")")),
         false},
        {"fields are checked in their order, not the text's", historyOf(badId), false},
        {"the first bad entry is the one reported",
         historyOf(good + "," + badText + "," + badId), false},
        {"a missing field in a later entry",
         historyOf(good + "," + std::string(R"({"id":")") + kId +
                   R"(","timestamp":1,"text":"t","audioPath":"file:///a.wav"})"),
         false},
        {"a required field that is null", historyOf(entry(R"(,"id":null)")), false},
        {"bad text, then broken JSON", historyOf(badText + "," + good).substr(0, 200), false},
        {"bad text, then a number too large", historyOf(badText + "," + entry("", "1e400")),
         false},
        {"a number too large after the history", R"({"history":[)" + good + R"(],"x":1e999})",
         false},
        {"an entry that is a number", historyOf("1"), false},
        {"an entry that is an array", historyOf(good + ",[]"), false},
        {"an entry that is null", historyOf("null"), false},
        {"an entry that is a text", historyOf(good + R"(,"x")"), false},
        {"a root that is an array", "[]", false},
        {"a root that is null", "null", false},
        {"a root that is a number", "5", false},
        {"a root that is a text", R"("history")", false},
        {"no history", "{}", false},
        {"a null history", R"({"history":null})", false},
        {"a history that is a text", R"({"history":"[]"})", false},
        {"a history that is an object", R"({"history":{"0":{}}})", false},
        {"a history one level down", R"({"a":{"history":[)" + good + "]}}", false},
        {"a history inside an array", R"([{"history":[)" + good + "]}]", false},
        {"text after the document", historyOf(good) + "x", false},
        {"a second document", historyOf(good) + historyOf(good), false},
        {"only spaces", "  ", false},
        {"cut short inside an entry", historyOf(good).substr(0, 60), false},
        {"cut short after an entry", historyOf(good + "," + good).substr(0, good.size() + 13),
         false},
        {"bytes that are not UTF-8 in a text", historyOf(entry(",\"aiModel\":\"\xff\"")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional means that this reader threw, and an empty error text that it did not.
        // The same holds for the streamed pair below.
        std::optional<TranscriptionHistory> tree;
        std::string treeError;
        try {
            tree = json::read<TranscriptionHistory>(json::parse(c.document));
        } catch (const JsonError& error) {
            treeError = error.what();
        }
        std::optional<TranscriptionHistory> streamed;
        std::string streamedError;
        try {
            streamed = TranscriptionHistory::fromJsonText(c.document);
        } catch (const JsonError& error) {
            streamedError = error.what();
        }
        // Ties the reference itself to the expected outcome. Without this, two readers that both
        // wrongly failed, or both wrongly succeeded, would still agree with each other.
        EXPECT_EQ(tree.has_value(), c.reads) << treeError;
        EXPECT_EQ(streamedError, treeError);
        // Two empty optionals are equal, so this holds for failed reads as well and also catches
        // one reader succeeding where the other fails.
        EXPECT_EQ(streamed, tree);
    }
}

// A save hands the document to its file in pieces; together they are the whole text, and a value
// that cannot be written fails as it does whole, however much went out before.
TEST(TranscriptJson, TheDocumentInPiecesIsTheWholeText) {
    TranscriptionHistory history;
    for (int i = 0; i < 6000; ++i) {
        Transcript t = fullTranscript();
        t.id = Uuid::random();
        // The filler runs from 0 to 699 letters, so entries differ in length and the ends of the
        // pieces fall at varying places within them.
        t.text = "Entry " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 700), 'w');
        history.history.push_back(std::move(t));
    }
    std::vector<std::size_t> sizes;
    std::string joined;
    // Each piece is a view, so its characters are copied during the call instead of keeping the
    // view for later.
    history.writeJsonText([&](std::string_view piece) {
        sizes.push_back(piece.size());
        joined.append(piece);
    });
    EXPECT_GT(sizes.size(), 2u) << "a document of " << joined.size() << " bytes in one piece";
    EXPECT_EQ(joined, history.toJsonText());

    // Spoiling the last of 6000 entries lets the writer hand out most of the document before it
    // meets the NaN.
    history.history.back().duration = std::nan("");
    std::size_t handed = 0;
    try {
        history.writeJsonText([&](std::string_view piece) { handed += piece.size(); });
        ADD_FAILURE() << "a NaN was written";
    } catch (const JsonError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("history[5999].duration"));
    }
    // Shows that pieces went out before the exception. Whoever receives them may treat the
    // document as complete only once writeJsonText has returned.
    EXPECT_GT(handed, 0u);
}

// One entry that cannot be written (a recording named by a relative path, a number JSON cannot
// hold) is left out and named to the caller; the entries around it are written as they would be
// without it, whole or in pieces.
TEST(TranscriptJson, AnEntryThatCannotBeWrittenIsLeftOutAndTheOthersAreWritten) {
    // spoil makes one record unwritable, and why is a part of the reason that the callback must be
    // given.
    struct Case {
        const char* name;
        std::function<void(Transcript&)> spoil;
        const char* why;
    };
    // The indexed reasons count positions in the history as it was passed in, with the left-out
    // entry still in its place: history[1], the middle one of three.
    const std::vector<Case> cases = {
        {"relative audio path",
         [](Transcript& t) { t.audioPath = "tmp/dictova-Ab12Cd/dictova-recording-1.wav"; },
         "not an absolute path"},
        {"NaN duration", [](Transcript& t) { t.duration = std::nan(""); }, "history[1].duration"},
        {"infinite optional number",
         [](Transcript& t) { t.aiProcessingTime = std::numeric_limits<double>::infinity(); },
         "history[1].aiProcessingTime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionHistory history;
        for (int i = 0; i < 3; ++i) {
            Transcript t = fullTranscript();
            t.id = Uuid::random();
            t.text = "entry " + std::to_string(i);
            history.history.push_back(t);
        }
        // With the middle entry gone, its two neighbours must still be separated by exactly one
        // comma.
        c.spoil(history.history[1]);
        // Copied after the spoiling and then shortened, so expected holds the two good records
        // with the same random identifiers.
        TranscriptionHistory expected = history;
        expected.history.erase(expected.history.begin() + 1);

        std::vector<std::pair<Uuid, std::string>> told;
        // Passing this callback is what turns a failure into an omission. The same writers called
        // without it throw, as the NaN tests above show. Identifier and reason are copied, since
        // both arrive by reference.
        const TranscriptionHistory::LeftOut leftOut = [&](const Transcript& entry,
                                                          const std::string& why) {
            told.emplace_back(entry.id, why);
        };
        const std::string whole = history.toJsonText(leftOut);
        EXPECT_EQ(whole, expected.toJsonText());
        std::string joined;
        history.writeJsonText([&](std::string_view piece) { joined.append(piece); }, leftOut);
        EXPECT_EQ(joined, whole);
        // Two calls report one entry each: toJsonText first, then writeJsonText. The size is
        // asserted because the loop below would pass on an empty list.
        ASSERT_EQ(told.size(), 2u);
        for (const auto& [id, why] : told) {
            EXPECT_EQ(id, history.history[1].id);
            EXPECT_THAT(why, ::testing::HasSubstr(c.why));
        }
        EXPECT_EQ(TranscriptionHistory::fromJsonText(whole), expected);
    }
}

// Unlike HistoryCase, this records only whether the document can be read. The wording of the error
// is not checked.
struct UsageCase {
    const char* name;
    std::string document;
    bool reads;
};

void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

class UsageStatsReading : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageStatsReading, FollowsTheReadingRules) {
    if (GetParam().reads) {
        EXPECT_NO_THROW(UsageStats::fromJsonText(GetParam().document));
    } else {
        EXPECT_THROW(UsageStats::fromJsonText(GetParam().document), JsonError);
    }
}

// The three totals are required, sessionCount included, while lastUpdated may be absent but must
// be a number when present. A duration written as the integer 3 is accepted, but a count takes
// neither 10.5 nor true.
INSTANTIATE_TEST_SUITE_P(
    TranscriptUsageStats, UsageStatsReading,
    ::testing::Values(
        UsageCase{"withoutLastUpdated",
                  R"({"totalDurationSeconds":1.5,"totalCharacterCount":10,"sessionCount":2})",
                  true},
        UsageCase{"integerDuration",
                  R"({"totalDurationSeconds":3,"totalCharacterCount":10,"sessionCount":2})", true},
        UsageCase{"withoutSessionCount", R"({"totalDurationSeconds":1.5,"totalCharacterCount":10})",
                  false},
        UsageCase{"fractionalCount",
                  R"({"totalDurationSeconds":1,"totalCharacterCount":10.5,"sessionCount":2})",
                  false},
        UsageCase{"lastUpdatedAsText",
                  R"({"totalDurationSeconds":1,"totalCharacterCount":1,"sessionCount":1,)"
                  R"("lastUpdated":"yesterday"})",
                  false},
        UsageCase{"countAsBool",
                  R"({"totalDurationSeconds":1,"totalCharacterCount":true,"sessionCount":1})",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranscriptUsageStats, EmptyDocumentIsTheDefault) {
    EXPECT_EQ(UsageStats::fromJsonText(""), defaultUsageStats);
    // The duration is written as 0.0 and the counts as 0, and the unset lastUpdated leaves no key.
    EXPECT_EQ(defaultUsageStats.toJsonText(),
              R"({"totalDurationSeconds":0.0,"totalCharacterCount":0,"sessionCount":0})");
}

TEST(TranscriptUsageStats, RoundTripsWithLastUpdated) {
    // Nine billion characters do not fit in 32 bits, so a narrower count anywhere on the way would
    // show here.
    UsageStats stats{12.5, 9'000'000'000, 42, Date{123.5}};
    EXPECT_EQ(UsageStats::fromJsonText(stats.toJsonText()), stats);
}

TEST(TranscriptUsageStats, AddingADictationUpdatesEveryTotal) {
    UsageStats stats;
    stats.addDictation(12, 3.5, Date{1000});
    // The parentheses keep the macro from splitting its argument at the commas inside the braces.
    // Note the two orders: addDictation takes characters before seconds, the struct lists seconds
    // first.
    EXPECT_EQ(stats, (UsageStats{3.5, 12, 1, Date{1000}}));
    stats.addDictation(8, 0.5, Date{2000});
    // Characters add up to 12 + 8 = 20 and seconds to 3.5 + 0.5 = 4.0, the session count rises by
    // one per call, and the date is replaced by the newer one.
    EXPECT_EQ(stats, (UsageStats{4.0, 20, 2, Date{2000}}));
}

// Overflow of a signed integer is undefined in C++, so the limit has to be tested before adding.
// Both ends are covered: 5 added to the maximum stays at the maximum, and -1 added to the minimum
// stays at the minimum.
TEST(TranscriptUsageStats, CountsAtTheLimitSaturateInsteadOfWrapping) {
    const auto max = std::numeric_limits<std::int64_t>::max();
    auto stats = UsageStats::fromJsonText(
        R"({"totalDurationSeconds":1,"totalCharacterCount":9223372036854775807,"sessionCount":9223372036854775807})");
    stats.addDictation(5, 1, Date{1});
    EXPECT_EQ(stats.totalCharacterCount, max);
    EXPECT_EQ(stats.sessionCount, max);
    stats.totalCharacterCount = std::numeric_limits<std::int64_t>::min();
    stats.addDictation(-1, 1, Date{2});
    EXPECT_EQ(stats.totalCharacterCount, std::numeric_limits<std::int64_t>::min());
}

TEST(TranscriptUsageStats, DerivedValues) {
    struct Case {
        std::int64_t characters;
        double seconds;
        double minutes, saved, perMinute;
    };
    // The saved time fits characters / 200 minus the minutes spoken, but not below zero: 1000 /
    // 200 - 2 = 3, while 100 / 200 - 2 = -1.5 becomes 0. With zero seconds, the rate is 0 instead
    // of a division by zero, and the saved time is the full 0.5.
    for (const auto& c :
         {Case{1000, 120, 2, 3, 500}, Case{100, 120, 2, 0, 50}, Case{100, 0, 0, 0.5, 0}}) {
        const UsageStats stats{c.seconds, c.characters, 1, std::nullopt};
        EXPECT_DOUBLE_EQ(stats.totalMinutes(), c.minutes) << c.characters << "/" << c.seconds;
        EXPECT_DOUBLE_EQ(stats.timeSavedMinutes(), c.saved) << c.characters << "/" << c.seconds;
        EXPECT_DOUBLE_EQ(stats.charactersPerMinute(), c.perMinute)
            << c.characters << "/" << c.seconds;
    }
}

TEST(TranscriptUsageStats, CountsCharactersAsTheUserSeesThem) {
    struct Case {
        const char* text;
        std::int64_t count;
    };
    // Counts grapheme clusters, not bytes or code points: e with a combining accent is one, as are
    // the two regional indicators of a flag, a thumb with its skin tone, and a carriage return
    // with its line feed. "a\r\nb" therefore counts 3.
    for (const auto& c : {Case{"", 0}, Case{"abc", 3}, Case{"caf\u00e9", 4}, Case{"cafe\u0301", 4},
                          Case{"\U0001F1F9\U0001F1FC", 1}, Case{"\u4f60\u597d", 2},
                          Case{"\U0001F44D\U0001F3FD!", 2}, Case{"a\r\nb", 3}}) {
        EXPECT_EQ(UsageStats::characterCount(c.text), c.count) << c.text;
    }
}

}  // namespace
}  // namespace dictova
