// Local streaming at stop: the instant text, the tail pass merged before an enhancement or
// added behind the inserted text, and the batch pass when streaming gave nothing.
#include <chrono>

#include "features/transcription/DictationFixture.h"
#include "features/transcription/DictationText.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Engine = Feature::LiveEngine;

// Checks how text settled after a stop joins the instant text, first as pure functions over tables
// and then through the whole feature. The table tests feed `mergeTail`, `tailDelta` and
// `mergedTailText` and count lengths in user-perceived characters, not bytes. The store tests set
// `stopResult`, `tailText` and `batchText` before stopping, because the stop effect reads them.
// They then expect the resulting actions in order. Without enhancement the first text is pasted at
// once and a delta follows; with it, one merged text is handed on.
TEST(TailPassText, MergeBeforeEnhancement) {
    struct Row {
        const char* instant;
        const char* unconfirmed;
        std::optional<std::string> tail;
        const char* merged;
    };
    // When the unconfirmed part ends the instant text, it is cut off and the tail takes its place:
    // "hello world this is" loses "this is" and gains "this is a test". When it does not, there is
    // no place to cut, so the longer text is taken whole. An absent or empty tail leaves the
    // instant text as it was.
    const Row rows[] = {
        {"hello world this is", "this is", "this is a test", "hello world this is a test"},
        {"we met at the", "the", "at the station", "we met at the station"},
        {"keep me", "me", std::nullopt, "keep me"},
        {"keep me", "me", "", "keep me"},
        {"one two", "", "three", "one two three"},
        {"short", "other", "a much longer tail", "a much longer tail"},
        {"a longer instant", "other", "tail", "a longer instant"},
        {"only", "only", "only then", "only then"},
        {"base text", "text", "text", "base text"},
        // Lengths and cuts are in user-perceived characters: a vowel sign, a skin tone, a
        // family's members, a flag's second letter or a combining accent never stands alone.
        // The longer text wins by characters: three here, against four.
        {"abcd", "x", "कीराम", "abcd"},
        {"abcd", "x", "e\u0301e\u0301e\u0301", "abcd"},
        {"abcd", "x", "👨‍👩‍👧👍🏽🇫🇷", "abcd"},
        // "ि" is half of the last character, not its end; on equal length the live text stays.
        {"hello कि", "ि", "कि there", "hello कि"},
        {"สวัสดี ที่", "ที่", "ที่นี่", "สวัสดี ที่นี่"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DictationText::mergeTail(row.instant, row.unconfirmed, row.tail), row.merged)
            << row.instant << " | " << row.unconfirmed << " | " << row.tail.value_or("<none>");
    }
    // The result is the length of the longest match between the end of the first text and the
    // start of the second. Here "at" closes one and opens the other, giving 2, so a merge can
    // avoid writing "at at".
    EXPECT_EQ(DictationText::mergedTailText("we met at", "at the station"), 2u);
    EXPECT_EQ(DictationText::mergedTailText("abc", "xyz"), 0u);
}

// A delta is what the tail adds behind text that is already pasted, so an empty optional means
// there is nothing more to insert. Blank tails and tails that merely repeat the unconfirmed text
// both end that way.
TEST(TailPassText, TailDelta) {
    struct Row {
        std::optional<std::string> tail;
        const char* unconfirmed;
        std::optional<std::string> delta;
    };
    // If the unconfirmed text is found in the tail, even after other words, what follows it is the
    // delta: "so see you later" gives "later". If it is not found, its length is dropped from the
    // front: "abcdefgh" without the three characters of "xyz" leaves "defgh". A remainder as short
    // as the "d" of "abcd" counts as nothing.
    const Row rows[] = {
        {"see you tomorrow", "see you", "tomorrow"},
        {"see you", "see you", std::nullopt},
        {std::nullopt, "x", std::nullopt},
        {"  ", "x", std::nullopt},
        {"fresh words", "", "fresh words"},
        {"so see you later", "see you", "later"},
        {"abcd", "xyz", std::nullopt},
        {"abcdefgh", "xyz", "defgh"},
        {"\tsee you\t then ", " see you ", "then"},
        // In user-perceived characters: Hindi, Thai, emoji sequences, decomposed accents.
        {"कीराम", "कि", std::nullopt},
        {"कि राम", "कि", "राम"},
        {"ที่นี่", "ที", std::nullopt},
        {"สวัสดีครับ", "สวัสดี", "ครับ"},
        {"👍🏽 ok", "👍", "ok"},
        {"👨‍👩‍👧 home", "👨‍👩", "home"},
        {"🇩🇪🇫🇷 ok", "🇪🇫", "🇫🇷 ok"},
        {"re\u0301sume\u0301 sent", "re", "sume\u0301 sent"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DictationText::tailDelta(row.tail, row.unconfirmed), row.delta)
            << row.tail.value_or("<none>") << " | " << row.unconfirmed;
    }
}

// The overlap counts user-perceived characters: half of a vowel sign's cluster, a family or a
// flag never matches.
TEST(TailPassText, OverlapCountsWholeCharacters) {
    struct Overlap {
        const char* first;
        const char* second;
        std::size_t characters;
    };
    // Bytes or code points would match in several zero rows, such as the shared combining accent
    // in the first. In the last row "au" counts 2, and the space before it is not part of the
    // match.
    const Overlap overlaps[] = {
        {"ab\u0301", "\u0301c", 0},
        {"hi 👨‍👩‍👧", "👧 there", 0},
        {"hi 👨‍👩‍👧", "👨‍👩‍👧 there", 1},
        {"🇩🇪", "🇪🇸 olé", 0},
        {"ok 🇩🇪", "🇩🇪 gut", 1},
        {"नमस्ते कि", "कि राम", 1},
        {"caf\u00e9 au", "au lait", 2},
    };
    for (const auto& row : overlaps) {
        EXPECT_EQ(DictationText::mergedTailText(row.first, row.second), row.characters)
            << row.first << " | " << row.second;
    }
}

class TailPass : public DictationTest {
  protected:
    // A dictation three seconds old with "Hello" on the overlay. The engine is set in the state
    // itself, so the tests can begin at the stop without running a start first.
    State streamingState() {
        State s;
        s.isRecording = true;
        s.isStreaming = true;
        s.recordingStartTime = now.adding(-3);
        s.dictationMode = "local";
        s.liveEngine = Engine::localStreaming;
        s.partialTranscriptText = "Hello";
        return s;
    }

    // The `ai` switch selects between the two orders: paste first and add the delta later, or wait
    // for the tail and hand on one text. The stop ends recording and streaming in the same step
    // that begins transcribing.
    void stopLocalStreaming(bool ai) {
        setSettings([ai](DictovaSettings& s) {
            s.transcriptionMode = "local";
            s.selectedModel = "large-v3";
            s.localStreamingEnabled = true;
            s.hotkey = HotKey{Key::x, Modifiers{Modifier::command}};
            s.aiEnhanceEnabled = ai;
            s.aiEnhanceProvider = "nobody";  // finish without a model
        });
        makeStore(streamingState());
        store->send(Feature::StopRecording{}, [](State& s) {
            s.isRecording = false;
            s.isTranscribing = true;
            s.isStreaming = false;
        });
    }

    // The unconfirmed text is the part of the instant text that the tail pass may still replace.
    // An empty string means that nothing is waiting to be replaced.
    TailContext context(std::string unconfirmed) {
        TailContext c;
        c.unconfirmedText = std::move(unconfirmed);
        return c;
    }
};

TEST_F(TailPass, PasteFirstAddsTheDeltaToThisDictationAfterItsText) {
    stopResult.instantText = "Hello";
    stopResult.tailContext = context("Hello");
    // The tail pass repeats "Hello" and goes on, so the delta is "and more", eight characters,
    // which is the number in the log line.
    tailText = "Hello and more";
    stopLocalStreaming(false);
    store->receive(Feature::LocalStreamingFinalized{"Hello", recordingFile, 0},
                   finishedWith("Hello", 0, [](State& s) { s.partialTranscriptText = "Hello"; }));
    store->receive(Feature::LocalStreamingTailCompleted{"and more", recordingFile},
                   [](State& s) { s.lastTranscriptionText = "Hello and more"; });
    // The delta is pasted by an effect that may still be running after its action was received, so
    // the test waits for the second paste before it goes on.
    ASSERT_TRUE(eventually([&] { return pasted().size() == 2; }));
    clearText();
    store->finish();
    // The second paste carries a leading space although the delta in the action has none: the
    // separator is added on insertion, to keep the words apart behind text already in the
    // application.
    EXPECT_EQ(pasted(), (std::vector<std::string>{"Hello", " and more"}));
    EXPECT_EQ(calls.only({"transcription."}),
              (std::vector<std::string>{"transcription.stopStreaming", "transcription.tail"}));
    const auto history = transcriptionHistory().get().history;
    // The delta extends the existing entry. A second entry would split one dictation in two.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].text, "Hello and more");
    EXPECT_EQ(history[0].asrVendor, std::nullopt) << "this dictation had no meta record";
    EXPECT_TRUE(logs.contains("[LocalStreaming] Tail delta: +8 chars"));
    EXPECT_TRUE(logs.contains(LogLevel::notice, "Transcription",
                              "[LocalStreaming] History entry updated with tail delta"));
}

TEST_F(TailPass, MergeFirstWaitsForTheTailBeforeHandingOn) {
    stopResult.instantText = "we met at the";
    stopResult.tailContext = context("the");
    // The merge cuts "the" from the instant text, then joins "we met at" and "at the station" over
    // their common "at". That makes 21 characters from 13 and 14, the figures in the log line.
    tailText = "at the station";
    stopLocalStreaming(true);
    store->receive(Feature::LocalStreamingFinalized{"we met at the station", recordingFile, 0},
                   finishedWith("we met at the station", 0,
                                [](State& s) { s.partialTranscriptText = "Hello"; }));
    clearText();
    store->finish();
    // A single paste shows that the instant text was held back. Had it gone out first, the
    // enhancement would have worked on text that was already inserted.
    EXPECT_EQ(pasted(), std::vector<std::string>{"we met at the station"});
    EXPECT_TRUE(logs.contains(
        "[LocalStreaming] AI path: merged tail, final=21 chars (instant=13, tail=14)"));
}

TEST_F(TailPass, NoInstantTextRecoversTheTailOrTranscribesTheFile) {
    // The tail context is present but there is no instant text, so the tail's whole text becomes
    // the result and no batch pass is needed.
    stopResult.tailContext = context("");
    tailText = "recovered";
    stopLocalStreaming(false);
    store->receive(
        Feature::LocalStreamingFinalized{"recovered", recordingFile, 0},
        finishedWith("recovered", 0, [](State& s) { s.partialTranscriptText = "Hello"; }));
    clearText();
    store->finish();
    store.reset();
    // The recorded calls are emptied so that the batch call checked at the end can come from the
    // second dictation alone.
    calls.clear();

    // With neither instant text nor a tail context there is nothing to recover, so the recording
    // file goes through the batch model and arrives as an ordinary transcription result.
    stopResult = {};
    batchText = "from the file";
    stopLocalStreaming(false);
    store->receive(
        Feature::TranscriptionResult{"from the file", recordingFile},
        finishedWith("from the file", 0, [](State& s) { s.partialTranscriptText = "Hello"; }));
    clearText();
    store->finish();
    EXPECT_TRUE(calls.contains("transcription.transcribe(large-v3,auto)"));
}

TEST_F(TailPass, TheDeltaReachesItsOwnEntryOnly) {
    Transcript mine;
    mine.id = uuidNumber(7);
    mine.text = "Hello";
    Transcript newer;
    newer.id = uuidNumber(8);
    newer.text = "Newer";
    // The newer entry stands first and this dictation's entry second. An update that took the
    // front entry would write into "Newer", which is why the match goes by transcript ID.
    transcriptionHistory().set(TranscriptionHistory{{newer, mine}});
    State finished;
    finished.lastTranscriptionText = "Hello";
    finished.finishedTranscriptID = mine.id;
    finished.finishedAudioURL = recordingFile;
    makeStore(finished);
    store->send(Feature::LocalStreamingTailCompleted{"there", recordingFile},
                [](State& s) { s.lastTranscriptionText = "Hello there"; });
    store->finish();
    const auto history = transcriptionHistory().get().history;
    EXPECT_EQ(history[0].text, "Newer");
    EXPECT_EQ(history[1].text, "Hello there");
    EXPECT_EQ(pasted(), std::vector<std::string>{" there"});
    store.reset();
    calls.clear();

    // A tail of another recording changes no entry and no overlay text.
    makeStore(finished);
    // The audio URL ties a tail to its dictation. With `other.wav` it does not match
    // `finishedAudioURL`, so the state stays as it is, yet the words are still pasted.
    store->send(Feature::LocalStreamingTailCompleted{"stray", home.root() / "other.wav"});
    store->finish();
    EXPECT_EQ(transcriptionHistory().get().history[1].text, "Hello there");
    EXPECT_EQ(pasted(), std::vector<std::string>{" stray"});
}

TEST_F(TailPass, ADeltaTheRulesEmptyChangesNothing) {
    setSettings([](DictovaSettings& s) {
        s.wordRemovalsEnabled = true;
        // The pattern covers the whole of "umm", so the delta is empty once the removal rule has
        // run. Sending without a change function expects the state to stay equal, and not even the
        // separating space may be pasted.
        s.wordRemovals = {WordRemoval{Uuid{}, true, "um+"}};
    });
    State finished;
    finished.lastTranscriptionText = "Hello";
    finished.finishedTranscriptID = uuidNumber(1);
    finished.finishedAudioURL = recordingFile;
    makeStore(finished);
    store->send(Feature::LocalStreamingTailCompleted{"umm", recordingFile});
    store->finish();
    EXPECT_TRUE(pasted().empty());
}

}  // namespace
}  // namespace dictova::testing
