/*
 * Feeds audio buffers to the streaming coordinator, whose loop hands the collected samples to a
 * scripted engine and sends what it hears as events. Time stands still until a test moves it, so a
 * pass runs at a known point: feed audio, tick the clock, stop, then look at the engine's calls,
 * the events and the instant text. Segments confirmed by a pass are settled for good, while the
 * last two stay open. After the stop, the audio behind the last confirmed end becomes the tail,
 * which transcribeTailAudio turns into text. The later tests cover format conversion and the
 * runner, which holds one run at a time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arch/TestClock.h"
#include "clients/local_streaming/LocalStreamingCoordinator.h"
#include "clients/local_streaming/LocalStreamingRunner.h"
#include "clients/local_streaming/TailPass.h"
#include "core/log/LogCapture.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using Kind = LocalStreamingEvent::Kind;

WhisperSegment segment(double start, double end, std::string text) {
    return WhisperSegment{start, end, std::move(text)};
}

const AudioFormat float16kMono{16000, 1, AudioSampleType::float32, false};

// Answers each pass with the next scripted segment list (none once the script is used up) and
// reports each segment's text as the decoding text, as the real engine does.
class ScriptedEngine {
  public:
    explicit ScriptedEngine(std::vector<std::vector<WhisperSegment>> passes, int failingPass = -1)
        : passes_(std::move(passes)), failingPass_(failingPass) {}

    // The returned function keeps a pointer to this object, so the object has to outlive every run
    // that may still call it. Declare it before a StreamingRun, or stop the runner before it goes
    // out of scope.
    LocalStreamingEngine engine() {
        return [this](std::span<const float> samples, const WhisperDecodingOptions& options,
                      const std::function<void(const std::string&)>& onText, std::stop_token) {
            std::vector<WhisperSegment> segments;
            {
                // The lock covers the script and the call list but is released before onText runs,
                // so a callback could read calls() without blocking itself on this mutex.
                std::lock_guard lock(mutex_);
                const auto pass = calls_.size();
                // Recorded before the failure check, so a pass that throws still counts as a call.
                calls_.push_back({samples.size(), options.offsetSeconds});
                // Passes are counted from 0. The default of -1 matches none, and the cast keeps
                // the comparison signed so that -1 stays -1.
                if (static_cast<int>(pass) == failingPass_) {
                    throw std::runtime_error("The engine broke");
                }
                if (pass < passes_.size()) {
                    segments = passes_[pass];
                }
            }
            for (const auto& s : segments) {
                // An empty callback is allowed; calling an empty std::function would throw.
                if (onText) {
                    onText(s.text);
                }
            }
            return segments;
        };
    }

    struct Call {
        std::size_t sampleCount;
        double offsetSeconds;
    };
    // Returns a copy made under the lock, because the loop's thread may be adding a call while the
    // test reads.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<WhisperSegment>> passes_;
    int failingPass_;
    std::vector<Call> calls_;
};

// Gives each channel its own vector of equal samples. The samples are floats whatever sample type
// the format names.
AudioBuffer buffer(const AudioFormat& format, std::size_t frames, float value = 0.1f) {
    AudioBuffer b;
    b.format = format;
    b.channels.assign(format.channelCount, std::vector<float>(frames, value));
    return b;
}

// One coordinator run with its loop on a thread of its own and time in the test's hands.
class StreamingRun {
  public:
    explicit StreamingRun(ScriptedEngine& engine, AudioFormat format = float16kMono)
        : coordinator(engine.engine(), clock), format_(format) {
        // The coordinator gets its stream and format before the loop starts on the other thread.
        coordinator.prepare(buffers, format_);
        loop_ = std::jthread([this] { coordinator.runLoop(WhisperDecodingOptions{}, events, {}); });
    }
    // The thread's destructor joins, and a loop asleep on the test clock would never wake by
    // itself, so the run is stopped and time moved first. After an explicit stop() these calls
    // happen a second time, so the coordinator and the stream have to accept repeats.
    ~StreamingRun() {
        coordinator.stop();
        buffers->finish();
        wakeUntilTheLoopEnds();
    }

    // The loop may be asleep, or may end before it ever sleeps.
    void wakeUntilTheLoopEnds() {
        // The limit is real time, so a loop that never ends fails the test and does not hang it
        // here.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!events->isFinished() && std::chrono::steady_clock::now() < deadline) {
            clock->advance(100ms);
            std::this_thread::sleep_for(1ms);
        }
        // A failed ASSERT leaves just this helper; the test that called it goes on. The same holds
        // for feed and tick.
        ASSERT_TRUE(events->isFinished());
    }

    // Sends `seconds` of 16 kHz audio and waits until the coordinator has it.
    void feed(double seconds) {
        // Rounds to the nearest frame, since a product slightly below a whole number would lose a
        // frame if it were cut off: 4.1 s is 65600 frames.
        const auto frames = static_cast<std::size_t>(std::lround(seconds * 16000));
        // Read before the buffer is sent, or the count might already include it. Frames equal
        // samples only at 16 kHz, so tests with other formats send their buffers directly.
        const auto expected = coordinator.collectedSampleCount() + frames;
        buffers->yield(buffer(format_, frames));
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (coordinator.collectedSampleCount() < expected &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(coordinator.collectedSampleCount(), expected);
    }

    // Lets the loop wake once from its wait and waits until it waits again.
    void tick() {
        ASSERT_TRUE(clock->waitForSleepers(1, 5s));
        clock->advance(100ms);
        // Once the loop sleeps again, a pass started by this tick is over, so its call and events
        // can be checked. A loop that ends during the tick never sleeps again and would fail here.
        ASSERT_TRUE(clock->waitForSleepers(1, 5s));
    }

    // Stops like the hub does: the loop ends, the buffer stream ends, every buffer is in.
    std::optional<std::string> stop(double secondsAfterStop = 0) {
        auto text = coordinator.stop();
        if (secondsAfterStop > 0) {
            // Buffers that arrive after the stop are still collected, and feed fails if they are
            // not.
            feed(secondsAfterStop);
        }
        wakeUntilTheLoopEnds();
        loop_.join();
        // The stream has to end before waitForBuffers, which waits for the last buffer to be taken
        // in.
        buffers->finish();
        coordinator.waitForBuffers();
        return text;
    }

    std::vector<LocalStreamingEvent> drainEvents() {
        std::vector<LocalStreamingEvent> all;
        // Events queued before the stream finished can still be read after it. The 2 s limit keeps
        // a stream that was never finished from blocking the test.
        while (auto event = events->next(2s)) {
            all.push_back(*event);
        }
        return all;
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<AsyncStream<AudioBuffer>> buffers =
        std::make_shared<AsyncStream<AudioBuffer>>();
    std::shared_ptr<AsyncStream<LocalStreamingEvent>> events =
        std::make_shared<AsyncStream<LocalStreamingEvent>>();
    LocalStreamingCoordinator coordinator;

  private:
    AudioFormat format_;
    std::jthread loop_;
};

LocalStreamingEvent decoding(std::string text) {
    return LocalStreamingEvent::currentDecodingText(std::move(text));
}
// Confirmed text is the whole settled text so far, not the newest addition. After "one", a pass
// that settles "two three four" reports "one two three four".
LocalStreamingEvent confirmed(std::string text) {
    return LocalStreamingEvent::confirmedText(std::move(text));
}
// Partial text holds just the segments kept open by the latest pass, joined with a space.
LocalStreamingEvent partial(std::string text) {
    return LocalStreamingEvent::partialText(std::move(text));
}

// The first pass settles "one" up to 3.0 s and holds two segments back.
const std::vector<WhisperSegment> settlesUpTo3s = {segment(0.0, 3.0, "one"), segment(3.0, 3.5, "x"),
                                                   segment(3.5, 4.0, "y")};

// One scripted run. Audio of 1.0 s starts no pass and 1.5 s does; the scripts that expect two
// passes add 1.1 s for the second one.
struct PassCase {
    // Used as the suffix of the test's name, for which GoogleTest demands unique names of letters,
    // digits and underscores.
    const char* name;
    std::vector<double> secondsBeforeEachTick;
    std::vector<std::vector<WhisperSegment>> passes;
    std::size_t expectedPasses;
    // A pass starts at the end of the last confirmed segment. After "one" is settled up to 3.0 s,
    // the next pass has an offset of 3.0.
    std::vector<double> expectedOffsets;
    // Within a pass the decoding texts come first, then confirmed text if something new was
    // settled, then partial text if the open part isn't blank.
    std::vector<LocalStreamingEvent> expectedEvents;
    // The confirmed text followed by the open part, or none when no pass ran. A blank open part
    // adds nothing, so " lead" stays as it is.
    std::optional<std::string> expectedInstantText;
};

class LocalStreamingPasses : public testing::TestWithParam<PassCase> {};

TEST_P(LocalStreamingPasses, SettlesSegmentsAndSendsEventsInOrder) {
    const auto& c = GetParam();
    ScriptedEngine engine(c.passes);
    StreamingRun run(engine);
    for (double seconds : c.secondsBeforeEachTick) {
        run.feed(seconds);
        run.tick();
    }
    // Stopping before the events are read means the stream has ended, so draining it needs no
    // timeout.
    const auto instant = run.stop();
    const auto calls = engine.calls();
    // Has to hold before the loop below, which indexes the calls by the expected offsets.
    ASSERT_EQ(calls.size(), c.expectedPasses);
    for (std::size_t i = 0; i < c.expectedOffsets.size(); ++i) {
        EXPECT_DOUBLE_EQ(calls[i].offsetSeconds, c.expectedOffsets[i]) << "pass " << i;
    }
    EXPECT_EQ(run.drainEvents(), c.expectedEvents);
    EXPECT_EQ(instant, c.expectedInstantText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalStreamingPasses,
    testing::Values(
        PassCase{"NoPassBeforeMoreThanASecond", {0.9}, {}, 0, {}, {}, std::nullopt},
        PassCase{"ExactlyOneSecondIsNotEnough", {1.0}, {}, 0, {}, {}, std::nullopt},
        PassCase{"TwoSegmentsConfirmNothing",
                 {1.5},
                 {{segment(0, 0.7, "hello"), segment(0.7, 1.4, "world")}},
                 1,
                 {0.0},
                 {decoding("hello"), decoding("world"), partial("hello world")},
                 "hello world"},
        PassCase{"FiveSegmentsConfirmUpToTheThirdEnd",
                 {4.1, 1.1},
                 {settlesUpTo3s,
                  {segment(3.0, 3.6, "two"), segment(3.6, 3.9, "three"), segment(3.9, 4.2, "four"),
                   segment(4.2, 4.6, "five"), segment(4.6, 5.0, "six")}},
                 2,
                 {0.0, 3.0},
                 {decoding("one"), decoding("x"), decoding("y"), confirmed("one"), partial("x y"),
                  decoding("two"), decoding("three"), decoding("four"), decoding("five"),
                  decoding("six"), confirmed("one two three four"), partial("five six")},
                 "one two three four five six"},
        PassCase{"StaleCandidateIsDropped",
                 {4.1, 1.1},
                 {settlesUpTo3s,
                  {segment(2.0, 2.5, "old"), segment(2.5, 3.0, "older"), segment(3.0, 3.5, "p"),
                   segment(3.5, 4.0, "q")}},
                 2,
                 {0.0, 3.0},
                 {decoding("one"), decoding("x"), decoding("y"), confirmed("one"), partial("x y"),
                  decoding("old"), decoding("older"), decoding("p"), decoding("q"), partial("p q")},
                 "one p q"},
        PassCase{"RepeatedCandidatesAreNotConfirmedTwice",
                 {4.1, 1.1},
                 {settlesUpTo3s,
                  {segment(0.0, 3.0, "one"), segment(3.0, 3.2, "two"), segment(3.2, 4.0, "a"),
                   segment(4.0, 4.5, "b")}},
                 2,
                 {0.0, 3.0},
                 {decoding("one"), decoding("x"), decoding("y"), confirmed("one"), partial("x y"),
                  decoding("one"), decoding("two"), decoding("a"), decoding("b"),
                  confirmed("one one two"), partial("a b")},
                 "one one two a b"},
        PassCase{"BlankPartsAreLeftOutOfTheInstantText",
                 {4.1},
                 {{segment(0, 3.0, " lead"), segment(3.0, 3.5, " "), segment(3.5, 4.0, "\t")}},
                 1,
                 {0.0},
                 {decoding(" lead"), decoding(" "), decoding("\t"), confirmed(" lead")},
                 " lead"}),
    [](const auto& info) { return std::string(info.param.name); });

// Describes a recording and the slice that should be left of it. The pre-roll is audio from before
// the confirmed end, one second at most: an end at 1.5 s starts the slice at 0.5 s, or sample
// 8000, while an end at 0.6 s leaves 0.6 s of pre-roll and starts at sample 0.
struct TailCase {
    const char* name;
    double fedSeconds;
    std::optional<double> confirmedEnd;  // none: no pass runs
    double secondsAfterStop;
    // False when no more than a quarter of a second follows the confirmed end: 2.0 s of audio with
    // 1.75 s settled gives no tail.
    bool expectTail;
    std::size_t expectedSliceStart;
    float expectedPreRoll;
};

class LocalStreamingTail : public testing::TestWithParam<TailCase> {};

TEST_P(LocalStreamingTail, CutsTheAudioAfterTheLastConfirmedEndWithPreRoll) {
    const auto& c = GetParam();
    std::vector<std::vector<WhisperSegment>> passes;
    if (c.confirmedEnd) {
        // Three segments, because the last two stay open: the first is confirmed up to
        // confirmedEnd and the others become the unconfirmed text.
        passes.push_back({segment(0, *c.confirmedEnd, "settled"),
                          segment(*c.confirmedEnd, *c.confirmedEnd + 0.1, " held "),
                          segment(*c.confirmedEnd + 0.1, *c.confirmedEnd + 0.2, "back ")});
    }
    ScriptedEngine engine(passes);
    StreamingRun run(engine);
    run.feed(c.fedSeconds);
    run.tick();
    // Makes sure the setup worked: with an expected confirmed end exactly one pass has run,
    // otherwise none.
    ASSERT_EQ(engine.calls().size(), c.confirmedEnd ? 1u : 0u);
    run.stop(c.secondsAfterStop);

    WhisperDecodingOptions options;
    // A value that would stand out. The tail's samples are a recording of their own, so the offset
    // must be reset to 0, while the prompt is passed on unchanged.
    options.offsetSeconds = 7;
    options.initialPrompt = "caller";
    const auto tail = run.coordinator.makeTailContext(options);
    ASSERT_EQ(tail.has_value(), c.expectTail);
    if (!tail) {
        return;
    }
    const auto total =
        static_cast<std::size_t>(std::lround((c.fedSeconds + c.secondsAfterStop) * 16000));
    // The slice runs to the end of the recording. With 2.0 s before the stop and 0.5 s after it,
    // 40000 samples less the first 8000 leave 32000.
    EXPECT_EQ(tail->samples.size(), total - c.expectedSliceStart);
    EXPECT_FLOAT_EQ(tail->preRollSeconds, c.expectedPreRoll);
    EXPECT_EQ(tail->options.offsetSeconds, 0);
    EXPECT_EQ(tail->options.initialPrompt, "caller");
    // The parts are joined with a space and trimmed at the outer ends only. The space after "held"
    // and the joining space both stay, hence the two spaces in the middle.
    EXPECT_EQ(tail->unconfirmedText, c.confirmedEnd ? "held  back" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalStreamingTail,
    testing::Values(
        TailCase{"NoPassTakesAllAudio", 0.9, std::nullopt, 0, true, 0, 0.0f},
        TailCase{"ShortConfirmedEndStartsAtTheFirstSample", 2.0, 0.6, 0, true, 0, 0.6f},
        TailCase{"OneSecondOfPreRoll", 2.0, 1.5, 0, true, 8000, 1.0f},
        TailCase{"BuffersAfterStopStillCount", 2.0, 1.5, 0.5, true, 8000, 1.0f},
        TailCase{"QuarterSecondAfterTheConfirmedEndGivesNoTail", 2.0, 1.75, 0, false, 0, 0},
        TailCase{"QuarterSecondRecordingGivesNoTail", 0.25, std::nullopt, 0, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalStreamingLoop, EngineFailureSendsAnErrorAndKeepsTheConfirmedText) {
    ScriptedEngine engine({settlesUpTo3s}, /*failingPass=*/1);
    StreamingRun run(engine);
    run.feed(4.1);
    run.tick();
    run.feed(1.1);
    // tick() can't be used here: the failing pass ends the loop, so its second wait for a sleeper
    // would fail.
    ASSERT_TRUE(run.clock->waitForSleepers(1, 5s));
    run.clock->advance(100ms);
    auto events = run.drainEvents();  // ends by itself: the loop has ended
    ASSERT_TRUE(run.events->isFinished());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::error);
    EXPECT_EQ(events.back().text, "The engine broke");
    // The broken pass takes nothing away: "one" was confirmed by the first pass and "x y" was its
    // open part.
    EXPECT_EQ(run.coordinator.stop(), "one x y");
}

struct TailPassCase {
    const char* name;
    float preRollSeconds;
    std::vector<WhisperSegment> segments;
    std::optional<std::string> expected;
};

class LocalStreamingTailPass : public testing::TestWithParam<TailPassCase> {};

// Segment times count from the start of the tail, so one that ends at or before the pre-roll was
// settled earlier. With 1.0 s of pre-roll, the segment ending at 1.0 is dropped and the one from
// 1.0 to 2.0 is kept and trimmed to "new".
TEST_P(LocalStreamingTailPass, DropsSegmentsThatEndWithinThePreRoll) {
    const auto& c = GetParam();
    ScriptedEngine engine({c.segments});
    TailContext context;
    context.samples.assign(32000, 0.1f);
    context.preRollSeconds = c.preRollSeconds;
    EXPECT_EQ(transcribeTailAudio(engine.engine(), context), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalStreamingTailPass,
    testing::Values(TailPassCase{"SegmentEndingAtThePreRollIsDropped",
                                 1.0f,
                                 {segment(0, 0.5, "old"), segment(0.5, 1.0, "edge"),
                                  segment(1.0, 2.0, " new ")},
                                 "new"},
                    TailPassCase{"NoPreRollKeepsEverything",
                                 0.0f,
                                 {segment(0, 0.5, "old"), segment(0.5, 1.0, "new")},
                                 "old new"},
                    TailPassCase{
                        "OnlyPreRollGivesNothing", 0.6f, {segment(0, 0.6, "old")}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalStreamingTailPass, EngineFailureGivesNoText) {
    // The very first call throws. The tail pass turns that into no text and does not let the
    // exception out.
    ScriptedEngine engine({}, /*failingPass=*/0);
    TailContext context;
    context.samples.assign(16000, 0.1f);
    EXPECT_EQ(transcribeTailAudio(engine.engine(), context), std::nullopt);
}

// The four cases each hold one second of audio, such as 10 buffers of 4410 frames at 44.1 kHz, so
// 16000 samples are expected whatever the source rate.
struct ConversionCase {
    const char* name;
    AudioFormat format;
    std::size_t framesPerBuffer;
    std::size_t buffers;
    std::size_t expectedSamples;
};

class LocalStreamingConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(LocalStreamingConversion, GivesSixteenKilohertzMono) {
    const auto& c = GetParam();
    ScriptedEngine engine({});
    StreamingRun run(engine, c.format);
    for (std::size_t i = 0; i < c.buffers; ++i) {
        AudioBuffer b = buffer(c.format, c.framesPerBuffer, 0.2f);
        if (c.format.channelCount == 2) {
            // Different levels per channel show that the channels are averaged: 0.2 and 0.4 give
            // 0.3, whereas taking one channel would give its own level.
            b.channels[1].assign(c.framesPerBuffer, 0.4f);
        }
        run.buffers->yield(std::move(b));
    }
    run.stop();
    // No segment has been confirmed, so the tail is the entire recording and shows all that the
    // conversion produced.
    const auto tail = run.coordinator.makeTailContext({});
    ASSERT_TRUE(tail);
    // Resampling may round the length, so one sample more or less is accepted.
    EXPECT_NEAR(static_cast<double>(tail->samples.size()), c.expectedSamples, 1);
    const float expectedLevel = c.format.channelCount == 2 ? 0.3f : 0.2f;
    // Checks a sample in the middle, away from the edges, where a resampling filter may not have
    // settled.
    EXPECT_NEAR(tail->samples[tail->samples.size() / 2], expectedLevel, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalStreamingConversion,
    testing::Values(
        ConversionCase{
            "StereoAt48kHz", {48000, 2, AudioSampleType::float32, false}, 4800, 10, 16000},
        ConversionCase{"MonoAt44kHz", {44100, 1, AudioSampleType::float32, false}, 4410, 10, 16000},
        ConversionCase{"SixteenBitAt16kHzIsConvertedNotDropped",
                       {16000, 1, AudioSampleType::int16, false},
                       1600,
                       10,
                       16000},
        ConversionCase{"FloatMonoAt16kHzPassesThrough", float16kMono, 1600, 10, 16000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalStreamingConversion, BufferThatDoesNotMatchTheFormatContributesNothing) {
    ScriptedEngine engine({});
    StreamingRun run(engine, {48000, 2, AudioSampleType::float32, false});
    // One channel where two were announced, so these 48000 frames must be left out. The matching
    // half second after it, 24000 frames, becomes 8000 samples, which also shows that a bad buffer
    // doesn't end the run.
    run.buffers->yield(buffer({48000, 1, AudioSampleType::float32, false}, 48000));
    run.buffers->yield(buffer({48000, 2, AudioSampleType::float32, false}, 24000));
    run.stop();
    EXPECT_NEAR(static_cast<double>(run.coordinator.collectedSampleCount()), 8000, 1);
}

TEST(LocalStreamingRunner, ANewStartStopsTheOldRun) {
    auto clock = std::make_shared<TestClock>();
    LocalStreamingRunner runner(clock);
    ScriptedEngine first({{segment(0, 0.5, "first")}});
    ScriptedEngine second({{segment(0, 0.5, "second")}});
    auto firstBuffers = std::make_shared<AsyncStream<AudioBuffer>>();
    auto firstEvents = runner.start(first.engine(), {}, firstBuffers, float16kMono);
    firstBuffers->yield(buffer(float16kMono, 24000));
    // Makes sure the first loop is asleep when the second start comes. The clock never moves in
    // this test and the first buffer stream is never finished, so stopping the old run must depend
    // on neither.
    ASSERT_TRUE(clock->waitForSleepers(1, 5s));

    auto secondBuffers = std::make_shared<AsyncStream<AudioBuffer>>();
    auto secondEvents = runner.start(second.engine(), {}, secondBuffers, float16kMono);
    // The old run's events end without a tail or a word about its text.
    EXPECT_TRUE(firstEvents->isFinished());
    EXPECT_TRUE(runner.hasRun());

    // Half a second is too short for a pass, so there is no instant text and all 8000 samples end
    // up in the tail.
    secondBuffers->yield(buffer(float16kMono, 8000));
    secondBuffers->finish();
    const auto result = runner.stop({});
    EXPECT_FALSE(runner.hasRun());
    EXPECT_EQ(result.instantText, std::nullopt);
    ASSERT_TRUE(result.tailContext);
    EXPECT_EQ(result.tailContext->samples.size(), 8000u);
    EXPECT_TRUE(secondEvents->isFinished());
}

// A start that was cancelled while its model loaded comes back after a later start: it makes
// no run and leaves the later one running.
TEST(LocalStreamingRunner, ACancelledStartLeavesTheRunOfALaterOne) {
    auto clock = std::make_shared<TestClock>();
    LocalStreamingRunner runner(clock);
    ScriptedEngine later({{segment(0, 0.5, "later")}});
    ScriptedEngine cancelled({{segment(0, 0.5, "cancelled")}});
    auto laterBuffers = std::make_shared<AsyncStream<AudioBuffer>>();
    auto laterEvents = runner.start(later.engine(), {}, laterBuffers, float16kMono);

    std::stop_source stop;
    stop.request_stop();
    // The token belongs to a start that made no run, so there is nothing for it to cancel and the
    // later run must not be touched.
    EXPECT_FALSE(runner.cancel(stop.get_token()));
    EXPECT_EQ(runner.start(cancelled.engine(), {}, std::make_shared<AsyncStream<AudioBuffer>>(),
                           float16kMono, stop.get_token()),
              nullptr);
    EXPECT_FALSE(laterEvents->isFinished());

    laterBuffers->yield(buffer(float16kMono, 8000));
    laterBuffers->finish();
    const auto result = runner.stop({});
    ASSERT_TRUE(result.tailContext);
    // The later run still collected its audio after both calls, so it was really running and not
    // just left open.
    EXPECT_EQ(result.tailContext->samples.size(), 8000u);
}

// "कि", a family of three and an accented e are three characters, not 6 + 18 + 3 bytes.
TEST(LocalStreamingRunner, LogsCountCharactersNotBytes) {
    LogCapture logs(LogCapture::Output::silenced);
    auto clock = std::make_shared<TestClock>();
    LocalStreamingRunner runner(clock);
    ScriptedEngine engine(
        {{segment(0, 0.7, "कि"), segment(0.7, 1.4, "👨‍👩‍👧 e\u0301")}});
    auto buffers = std::make_shared<AsyncStream<AudioBuffer>>();
    runner.start(engine.engine(), {}, buffers, float16kMono);
    buffers->yield(buffer(float16kMono, 24000));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Moves time in steps until the loop has called the engine, for at most 5 s of real time. The
    // 24000 frames are 1.5 s, enough for one pass; further steps bring no new audio and so no
    // second one.
    while (engine.calls().empty() && std::chrono::steady_clock::now() < deadline) {
        clock->advance(100ms);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(engine.calls().size(), 1u);
    buffers->finish();
    const auto result = runner.stop({});
    ASSERT_EQ(result.instantText, "कि 👨‍👩‍👧 e\u0301");
    ASSERT_TRUE(result.tailContext);
    // Five characters: the first segment is one, the second is three with its space, and the space
    // that joins them is the fifth.
    EXPECT_TRUE(logs.contains("Unconfirmed=2, text=5 chars"));
    EXPECT_TRUE(logs.contains("unconfirmed=5 chars"));
    EXPECT_TRUE(logs.contains("instantText=5 chars"));

    ScriptedEngine tail({{segment(0, 1.5, "👍🏽 कि")}});
    // With nothing confirmed the pre-roll is zero, so the segment is kept. Its text is a thumb
    // with a skin tone, a space and one syllable, three characters.
    EXPECT_EQ(transcribeTailAudio(tail.engine(), *result.tailContext), "👍🏽 कि");
    EXPECT_TRUE(logs.contains("text=3 chars"));
}

// Stopping while idle is no error; the result is simply empty.
TEST(LocalStreamingRunner, StopWithoutARunGivesNothing) {
    LocalStreamingRunner runner(std::make_shared<TestClock>());
    const auto result = runner.stop({});
    EXPECT_EQ(result.instantText, std::nullopt);
    EXPECT_FALSE(result.tailContext);
}

}  // namespace
}  // namespace dictova
