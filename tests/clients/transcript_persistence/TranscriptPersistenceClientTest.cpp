/*
 * Runs the live persistence client on real files under a test home and checks what is left on
 * disk. Saving moves a recording into Recordings under a name made from an injected clock;
 * deleting accepts a path only where a recording may lie and refuses others with a
 * filesystem_error. The tests write a file, call the client and read the file back, so a refusal
 * shows in the untouched content as well as in the exception. The closing tests cover the test and
 * inert variants, which leave the disk alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "arch/IssueReporting.h"
#include "clients/transcript_persistence/TranscriptPersistenceClientLive.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using testing::TestHome;

// The id is random, so two calls give unequal transcripts even for the same path. A test that
// compares results must keep the one it passed in.
Transcript transcriptFor(const fs::path& audio) {
    Transcript t;
    t.id = Uuid::random();
    t.timestamp = Date{700000000};
    t.text = "hello";
    t.audioPath = audio;
    t.duration = 2.5;
    t.asrVendor = "Whisper";
    return t;
}

class PersistenceTest : public ::testing::Test {
  protected:
    // The clock is frozen at the given second, which makes the file name predictable:
    // 1700000000.25 saves as "1700000000.25.wav". Two clients with the same second aim at the same
    // file.
    TranscriptPersistenceClientLive clientAt(double secondsSince1970) {
        return TranscriptPersistenceClientLive(
            {{}, [secondsSince1970] { return secondsSince1970; }});
    }
    fs::path recordings() const { return home.appFolder() / "Recordings"; }

    // googletest builds a new fixture object for each test, so the tests that count the entries of
    // Recordings do not meet those of another test.
    TestHome home;
};

TEST(PersistenceFileName, ShortestDecimalWithFraction) {
    struct Case {
        double seconds;
        const char* name;
    };
    // Whole seconds keep ".0", 1e10 is written out instead of in exponent form, and
    // 1700000000.123456 gets just the digits needed to read back the same double, although the
    // stored value differs slightly further on.
    for (const auto& c :
         {Case{1700000000.0, "1700000000.0.wav"}, Case{1700000000.5, "1700000000.5.wav"},
          Case{1700000000.123456, "1700000000.123456.wav"}, Case{1e10, "10000000000.0.wav"},
          Case{0.25, "0.25.wav"}}) {
        EXPECT_EQ(TranscriptPersistenceClientLive::recordingFileName(c.seconds), c.name);
    }
}

TEST_F(PersistenceTest, SaveMovesTheRecordingIntoRecordings) {
    TemporaryFolder temp;
    const fs::path source = temp.path() / "dictova-recording-1.wav";
    TestHome::write(source, "RIFF....WAVE");
    const Transcript given = transcriptFor(source);

    const Transcript saved = clientAt(1700000000.25).save(given, source);

    EXPECT_EQ(saved.audioPath, recordings() / "1700000000.25.wav");
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(TestHome::read(saved.audioPath), "RIFF....WAVE");
    // Only the path may differ from what was passed in; the id, text and times must come back
    // unchanged.
    Transcript expected = given;
    expected.audioPath = saved.audioPath;
    EXPECT_EQ(saved, expected);
}

TEST_F(PersistenceTest, SaveWorksAcrossFileSystems) {
    // tmpfs is a file system of its own, and a rename cannot cross from one to another. The save
    // then has to copy the audio and remove the source itself.
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    TemporaryFolder shm("/dev/shm");
    const fs::path source = shm.path() / "recording.wav";
    const std::string audio(1 << 20, 'a');
    TestHome::write(source, audio);

    const Transcript saved = clientAt(1700000001).save(transcriptFor(source), source);

    EXPECT_EQ(saved.audioPath, recordings() / "1700000001.0.wav");
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(TestHome::read(saved.audioPath), audio);
    // Exactly one entry means that the copy left no temporary file beside the recording.
    EXPECT_EQ(std::distance(fs::directory_iterator(recordings()), fs::directory_iterator()), 1);
}

TEST_F(PersistenceTest, SaveNeverOverwritesAnExistingRecording) {
    TemporaryFolder temp;
    // Without /dev/shm the second folder is made inside the first, so both rounds run on the same
    // file system and the test still passes without the cross-device case.
    TemporaryFolder shm(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : temp.path());
    TestHome::write(recordings() / "1700000002.0.wav", "earlier dictation");
    for (const fs::path& folder : {temp.path(), shm.path()}) {
        const fs::path source = folder / "recording.wav";
        TestHome::write(source, "new dictation");
        try {
            // The frozen second yields "1700000002.0.wav", the name already taken above.
            clientAt(1700000002).save(transcriptFor(source), source);
            // FAIL returns from the test function and throws nothing, so the handler below does
            // not see it.
            FAIL() << "save replaced a recording";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists);
        }
        EXPECT_EQ(TestHome::read(source), "new dictation") << "the recording stays in place";
        EXPECT_EQ(TestHome::read(recordings() / "1700000002.0.wav"), "earlier dictation");
    }
    // Neither refused save may leave a partial copy next to the earlier recording.
    EXPECT_EQ(std::distance(fs::directory_iterator(recordings()), fs::directory_iterator()), 1);
}

TEST_F(PersistenceTest, SaveFailsWithTheFileSystemsError) {
    TemporaryFolder temp;
    // No Documents fallback for recordings: a file where the application folder should be
    // makes the save fail.
    const fs::path source = temp.path() / "recording.wav";
    TestHome::write(source, "audio");
    fs::create_directories(home.dataHome());
    TestHome::write(home.appFolder(), "in the way");
    EXPECT_THROW(TranscriptPersistenceClient::liveValue().save(transcriptFor(source), source),
                 fs::filesystem_error);
    // A failed save must leave the source where it was, since it is the only copy of the audio.
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(fs::exists(home.documents() / "Recordings"));

    // The blocking file has to go first; otherwise the second save would fail because of it and
    // not because its source is missing.
    fs::remove(home.appFolder());
    const fs::path missing = temp.path() / "gone.wav";
    EXPECT_THROW(clientAt(1).save(transcriptFor(missing), missing), fs::filesystem_error);
}

TEST_F(PersistenceTest, DeleteAudioRemovesTheRecording) {
    TemporaryFolder temp;
    const fs::path source = temp.path() / "recording.wav";
    TestHome::write(source, "audio");
    const auto client = TranscriptPersistenceClient::liveValue();
    const Transcript saved = client.save(transcriptFor(source), source);
    ASSERT_TRUE(fs::exists(saved.audioPath));

    client.deleteAudio(saved);
    EXPECT_FALSE(fs::exists(saved.audioPath));
    try {
        // Deleting twice is an error, not a silent success: the caller learns that the file was
        // already gone.
        client.deleteAudio(saved);
        FAIL() << "deleting a missing file succeeded";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST_F(PersistenceTest, DeleteAudioRemovesNothingOutsideTheApplicationFolder) {
    TemporaryFolder temp;
    const fs::path outside = temp.path() / "notes.txt";
    TestHome::write(outside, "keep me");
    fs::create_directories(recordings());
    fs::create_directory_symlink(temp.path(), recordings() / "link");
    fs::create_directories(recordings() / "folder.wav");
    const auto client = TranscriptPersistenceClient::liveValue();
    // The paths are a plain file elsewhere, one that begins with Recordings but climbs out through
    // "..", one that leaves through a symbolic link, and a directory named like a recording.
    // Comparing path prefixes alone would let the second and third through.
    for (const fs::path& path :
         {outside, recordings() / ".." / ".." / ".." / ".." / "x",
          recordings() / "link" / "notes.txt", recordings() / "folder.wav"}) {
        EXPECT_THROW(client.deleteAudio(transcriptFor(path)), fs::filesystem_error) << path;
    }
    EXPECT_EQ(TestHome::read(outside), "keep me");
    // The directory is empty, and std::filesystem::remove deletes empty directories, so the client
    // has to check for a regular file.
    EXPECT_TRUE(fs::is_directory(recordings() / "folder.wav"));
}

// A hand-edited entry may name any file of the application folder; none but a recording goes.
TEST_F(PersistenceTest, DeleteAudioRemovesNothingButARecordingInsideTheApplicationFolder) {
    const fs::path settings = home.appFolder() / "dictova_settings.json";
    const fs::path model = home.appFolder() / "models" / "ggerganov" / "small" / "ggml-small.bin";
    // The name is a valid recording name, but the file lies one folder too deep: only direct
    // children of Recordings may be deleted.
    const fs::path nested = recordings() / "old" / "1700000000.0.wav";
    for (const fs::path& path : {settings, model, nested}) {
        TestHome::write(path, "keep me");
        EXPECT_THROW(clientAt(1).deleteAudio(transcriptFor(path)), fs::filesystem_error) << path;
        EXPECT_EQ(TestHome::read(path), "keep me") << path;
    }
}

// A recording Recordings would not take waits in the runtime folder under the recorder's
// naming; deleting its entry removes it, and nothing else of that folder.
TEST_F(PersistenceTest, DeleteAudioRemovesAWaitingRecordingAndNothingElseOfTheRuntimeFolder) {
    TemporaryFolder runtime;
    ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path().c_str());
    const fs::path waiting = runtime.path() / "dictova";
    const fs::path recording = waiting / "dictova-recording-1.wav";
    TestHome::write(recording, "RIFF");
    // Each path misses a condition: the name's prefix, the .wav ending, the direct place in the
    // dictova folder (one level too deep, then one too high), and finally an unrelated file.
    for (const fs::path& path :
         {waiting / "recording.wav", waiting / "dictova-recording-2.txt",
          waiting / "old" / "dictova-recording-3.wav", runtime.path() / "dictova-recording-4.wav",
          runtime.path() / "bus"}) {
        // The file is created before the call, so the exception is a refusal and not a complaint
        // about a missing file.
        TestHome::write(path, "keep me");
        EXPECT_THROW(clientAt(1).deleteAudio(transcriptFor(path)), fs::filesystem_error) << path;
        EXPECT_EQ(TestHome::read(path), "keep me") << path;
    }
    clientAt(1).deleteAudio(transcriptFor(recording));
    EXPECT_FALSE(fs::exists(recording));
}

// Without a runtime folder a recording waits in the folder the recorder made for its run under
// TMPDIR: deleting its entry removes it there, but not from a folder only named like one.
TEST_F(PersistenceTest, DeleteAudioRemovesAWaitingRecordingOfTheRecordersRunFolder) {
    TemporaryFolder tmp;
    ScopedEnvironment environment("XDG_RUNTIME_DIR", nullptr);
    const fs::path ours = tmp.path() / "dictova-Ab12Cd";
    const fs::path open = tmp.path() / "dictova-Op56En";
    // Both folder names have the same form; the mode tells them apart. 0700 keeps other users out,
    // 0755 lets them read. It is set by chmod because the mode from create_directories depends on
    // the umask.
    for (const auto& [folder, mode] : {std::pair{ours, 0700}, std::pair{open, 0755}}) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), static_cast<mode_t>(mode));
    }
    // One path has a good file name in the wrong folder, the other a wrong file name in the right
    // folder; both parts must fit.
    for (const fs::path& path : {open / "dictova-recording-1.wav", ours / "recording.wav"}) {
        TestHome::write(path, "keep me");
        EXPECT_THROW(clientAt(1).deleteAudio(transcriptFor(path)), fs::filesystem_error) << path;
        EXPECT_EQ(TestHome::read(path), "keep me") << path;
    }
    const fs::path recording = ours / "dictova-recording-1.wav";
    TestHome::write(recording, "RIFF");
    clientAt(1).deleteAudio(transcriptFor(recording));
    EXPECT_FALSE(fs::exists(recording));
}

TEST(PersistenceTestValue, ReportsEachCallAndTouchesNoFile) {
    TemporaryFolder temp;
    const fs::path source = temp.path() / "recording.wav";
    TestHome::write(source, "audio");
    // The capture must exist before the client is called, so that it receives the reports.
    IssueCapture issues;
    const auto client = TranscriptPersistenceClient::testValue();
    client.save(transcriptFor(source), source);
    client.deleteAudio(transcriptFor(source));
    // The unimplemented save reports and returns instead of throwing, so the delete still runs and
    // the messages come in call order.
    EXPECT_EQ(issues.messages(), (std::vector<std::string>{
                                     "Unimplemented: 'TranscriptPersistenceClient.save'",
                                     "Unimplemented: 'TranscriptPersistenceClient.deleteAudio'"}));
    EXPECT_TRUE(fs::exists(source));
}

TEST(PersistenceInertValue, TouchesNoFile) {
    TemporaryFolder temp;
    const fs::path source = temp.path() / "recording.wav";
    TestHome::write(source, "audio");
    const auto client = TranscriptPersistenceClient::inert();
    const Transcript given = transcriptFor(source);
    // The transcript comes back equal to the one given, still pointing at the source, because
    // nothing was moved.
    EXPECT_EQ(client.save(given, source), given);
    client.deleteAudio(given);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(TranscriptPersistenceClient::key, "transcriptPersistence");
}

}  // namespace
}  // namespace dictova
