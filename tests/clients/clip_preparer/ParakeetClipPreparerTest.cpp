/*
 * Runs prepareClip on small generated recordings and checks what it leaves on disk. A recording
 * under the minimum gets a copy beside it, named with "-parakeet-padded", holding the same samples
 * followed by silence, while one at or over the minimum is handed back as it is. Each test writes
 * its input through the fixture, calls prepareClip with a log category and a minimum in seconds,
 * then reads the files back with the SoundFiles.h helpers. Cleaning up, logging and refusals are
 * checked too.
 */
#include "clients/clip_preparer/ParakeetClipPreparer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "clients/clip_preparer/SoundFiles.h"
#include "core/log/DictovaLog.h"
#include "core/log/LogCapture.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using ParakeetClipPreparer::prepareClip;

// GoogleTest makes a new fixture for each test, so each starts in its own folder and a padded copy
// cannot carry over from one test to the next.
class ClipPreparerTest : public ::testing::Test {
  protected:
    fs::path record(const std::string& name, test::SoundFile sound) {
        const auto path = folder / name;
        test::writeSoundFile(path, sound);
        return path;
    }
    // Takes a length in frames and multiplies it by the channels, since ramp() counts samples:
    // 8000 stereo frames need 16000 values.
    static test::SoundFile sound(int rate, int channels, std::size_t frames,
                                 int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
        return {rate, channels, test::ramp(frames * channels), format};
    }

    testing::TemporaryFolder folder;
};

TEST_F(ClipPreparerTest, ShortRecordingsArePaddedWithSilenceToTheMinimum) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        std::size_t frames;
        long paddedFrames;
    };
    // With a minimum of 1.5 s the copy holds rate * 1.5 frames: 16000 gives 24000, 44100 gives
    // 66150 and 48000 gives 72000, whatever the channel count. The last case lacks a single frame,
    // and the empty one becomes nothing but silence.
    const Case cases[] = {
        {"one-second", 16000, 1, 16000, 24000}, {"empty", 16000, 1, 0, 24000},
        {"stereo", 16000, 2, 8000, 24000},      {"cd-rate", 44100, 1, 44100, 66150},
        {"just-short", 48000, 1, 71999, 72000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto original = sound(c.rate, c.channels, c.frames);
        const auto url = record(std::string(c.name) + ".wav", original);

        const auto result = prepareClip(url, DictovaLog::parakeet(), 1.5);

        const auto copy = folder / (std::string(c.name) + "-parakeet-padded.wav");
        EXPECT_EQ(result.url, copy);
        EXPECT_EQ(result.cleanupURL, copy);
        const auto padded = test::readSoundFile(copy);
        EXPECT_EQ(padded.sampleRate, c.rate);
        EXPECT_EQ(padded.channels, c.channels);
        // Stops here on a wrong length, because the comparisons below walk through padded.samples
        // by the length of the original.
        ASSERT_EQ(padded.frames(), c.paddedFrames);
        // Counted in samples, not frames: in the stereo case the silence starts at index 16000 of
        // 48000.
        const auto recorded = original.samples.size();
        EXPECT_TRUE(
            std::equal(original.samples.begin(), original.samples.end(), padded.samples.begin()));
        EXPECT_TRUE(std::all_of(padded.samples.begin() + static_cast<long>(recorded),
                                padded.samples.end(), [](float s) { return s == 0.0f; }));
        EXPECT_EQ(test::readSoundFile(url).samples, original.samples) << "recording untouched";
    }
}

TEST_F(ClipPreparerTest, RecordingsOfTheMinimumOrLongerAreUsedAsTheyAre) {
    // 24000 frames are exactly 1.5 s at 16000 Hz, so the limit itself already counts as long
    // enough. Both rounds write the same long.wav, the second over the first.
    for (const std::size_t frames : {24000u, 40000u}) {
        const auto url = record("long.wav", sound(16000, 1, frames));
        const auto result = prepareClip(url, DictovaLog::parakeet(), 1.5);
        EXPECT_EQ(result.url, url);
        EXPECT_FALSE(result.cleanupURL);
        EXPECT_FALSE(fs::exists(folder / "long-parakeet-padded.wav"));
    }
}

// Guards against a copy that is silently turned into float: a 16-bit recording must give a 16-bit
// copy.
TEST_F(ClipPreparerTest, CopyKeepsTheRecordingsEncodingSampleForSample) {
    auto original = sound(16000, 1, 4000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The values are whole 16-bit steps from -1000 to 999, divided by 32768. They survive the way
    // to PCM and back unchanged, which lets the test ask for equality instead of a tolerance.
    for (std::size_t i = 0; i < original.samples.size(); ++i)
        original.samples[i] = static_cast<float>(static_cast<int>(i % 2000) - 1000) / 32768.0f;
    const auto url = record("pcm16.wav", original);

    const auto padded = test::readSoundFile(prepareClip(url, DictovaLog::parakeet(), 1.5).url);

    EXPECT_EQ(padded.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(padded.frames(), 24000);
    EXPECT_TRUE(
        std::equal(original.samples.begin(), original.samples.end(), padded.samples.begin()));
}

TEST_F(ClipPreparerTest, ReplacesAnOldCopyAndCleanupRemovesOnlyTheCopy) {
    const auto url = record("take.wav", sound(16000, 1, 1000));
    const auto copy = folder / "take-parakeet-padded.wav";
    // Text instead of audio, so the frame count read below can come just from a copy that was
    // written anew.
    testing::writeFile(copy, "left over from an earlier run");

    const auto result = prepareClip(url, DictovaLog::qwen3(), 1.5);
    EXPECT_EQ(test::readSoundFile(copy).frames(), 24000);

    result.cleanup();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(url));
    result.cleanup();  // already gone: nothing happens
    // A result without a cleanupURL stands for a recording used as it is, and its cleanup must
    // leave that recording alone.
    ParakeetClipPreparationResult{url, std::nullopt}.cleanup();
    EXPECT_TRUE(fs::exists(url));
}

TEST_F(ClipPreparerTest, LogsTheCheckAndThePaddingUnderTheCallersCategory) {
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    const auto url = record("short.wav", sound(16000, 1, 16000));

    prepareClip(url, DictovaLog::qwen3(), 1.5);

    // Compares the whole list for the category, so an extra line or a changed order fails as well.
    // 16000 frames at 16000 Hz are the 1.000s, and the check is logged before the padding.
    EXPECT_EQ(capture.lines("Qwen3"),
              (std::vector<std::string>{
                  "Parakeet clip check file=short.wav duration=1.000s sampleRate=16000Hz "
                  "channels=1",
                  "Padded clip for Parakeet file=short.wav original=1.000s paddedTo=1.500s "
                  "output=short-parakeet-padded.wav"}));
}

TEST_F(ClipPreparerTest, UnreadableRecordingsFailWithoutWritingACopy) {
    testing::writeFile(folder / "noise.wav", "not a sound file at all");
    // One path does not exist and the other holds text; both must end in a std::runtime_error.
    for (const auto& url : {folder / "missing.wav", folder / "noise.wav"}) {
        EXPECT_THROW(prepareClip(url, DictovaLog::parakeet(), 1.5), std::runtime_error);
    }
    EXPECT_FALSE(fs::exists(folder / "noise-parakeet-padded.wav"));
}

// 1e12 s at 16000 Hz would be 1.6e16 frames, which must end in the preparer's own error and not in
// a failed allocation or a wrapped count.
TEST_F(ClipPreparerTest, AMinimumBeyondAnyFrameCountIsRefused) {
    const auto url = record("short.wav", sound(16000, 1, 100));
    // Caught by hand because both the error code and its text are checked.
    try {
        prepareClip(url, DictovaLog::parakeet(), 1e12);
        FAIL() << "expected a refusal";
    } catch (const ParakeetClipPreparer::PreparationError& e) {
        EXPECT_EQ(e.error(), ParakeetClipPreparer::Error::bufferAllocationFailed);
        EXPECT_STREQ(e.what(), "Unable to allocate buffer while preparing Parakeet audio clip.");
    }
}

}  // namespace
}  // namespace dictova
