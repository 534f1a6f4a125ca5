// A trial dictation from the Home tab with the real recorder, sounds and transcription hub: a
// private sound server whose microphone plays festival's speech, and the tiny generated
// Whisper model as the selected on-device model.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/live/recording/RecordingClientLive.h"
#include "app/live/sound_effects/SoundEffectsClientLive.h"
#include "arch/MainExecutor.h"
#include "arch/Store.h"
#include "clients/transcription/TranscriptionClientLive.h"
#include "engines/hub/HubRepository.h"
#include "engines/hub/WhisperModelRepository.h"
#include "features/shared/SharedKeys.h"
#include "support/OffscreenApplication.h"
#include "support/PulseAudioServer.h"
#include "support/TestHome.h"
#include "ui/common/Localization.h"
#include "ui/home/HomePage.h"
#include "ui/home/TryVoiceInputSection.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;

constexpr auto granted = PermissionStatus::granted;
const fs::path speechFile = fs::path(DICTOVA_ENGINE_TEST_SPEECH) / "1.wav";
const fs::path whisperModel = fs::path(DICTOVA_ENGINE_TEST_MODELS) / "whisper-test.bin";

// The festival recording: 16 kHz mono, as the pipe source is set up to take it.
std::vector<float> speechSamples() {
    SF_INFO info{};
    SNDFILE* file = sf_open(speechFile.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

class TryVoiceInputEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        offscreenApplication();
        Localization::apply("en");
    }
    void TearDown() override { resetSharedValuesForTesting(); }

    bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs) {
            main_->runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        main_->runPending();
        return done();
    }

    // Writes the speech into the microphone at about real time, the page kept alive.
    void speak(PulseAudioServer& server, const std::vector<float>& samples) {
        const std::size_t piece = 1600;  // a tenth of a second
        for (std::size_t at = 0; at < samples.size(); at += piece) {
            const std::size_t size = std::min(piece, samples.size() - at);
            server.writeToPipe(std::span<const float>(samples.data() + at, size));
            spinUntil([] { return false; }, 95);
        }
    }

    TestHome home_;
    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor scopedMain_{main_};
};

TEST_F(TryVoiceInputEndToEnd, ShowsWhatTheHubReturnedAndLeavesHistoryAndStatisticsAlone) {
    PulseAudioServer server(PulseAudioServer::Options{16000, 1, true});
    ASSERT_TRUE(server.started()) << "the private sound server did not start";
    server.exportEnvironment();
    const auto samples = speechSamples();
    ASSERT_FALSE(samples.empty()) << speechFile;

    // The documents a dictation would write, with contents of their own.
    const auto historyFile = home_.appFolder() / "transcription_history.json";
    const auto statsFile = home_.appFolder() / "usage_stats.json";
    const std::string historyText = R"({"history":[]})";
    const std::string statsText =
        R"({"totalDurationSeconds":12,"totalCharacterCount":40,"sessionCount":2})";
    TestHome::write(historyFile, historyText);
    TestHome::write(statsFile, statsText);

    // The selected on-device model is the generated Whisper model, in place as a download
    // leaves it; the dictation itself is set to the cloud, which a trial ignores.
    const std::string model = "tiny";
    dictovaSettings().withLock([&](DictovaSettings& s) {
        s.selectedModel = model;
        s.outputLanguage = "en";
        s.transcriptionMode = "cloud";
    });
    auto configuration = TranscriptionClientLive::defaultConfiguration();
    configuration.applicationFolder = [this] { return home_.appFolder(); };
    auto hub = std::make_shared<TranscriptionClientLive>(configuration);
    {
        const auto folder = hub->store().modelPath(model);
        fs::create_directories(folder);
        const auto name = WhisperModelRepository::modelFileName(model);
        fs::copy_file(whisperModel, folder / name, fs::copy_options::overwrite_existing);
        HubRepository::writeManifest(folder, {{name, fs::file_size(folder / name)}});
    }

    fs::create_directories(home_.root() / "recorder");
    RecordingClientLive recorder({[] { return dictovaSettings().get(); }, nullptr,
                                  server.serverAddress(), home_.root() / "recorder"});
    SoundEffectsClientLive sounds({[] { return dictovaSettings().get(); }, server.serverAddress()});
    // The program decodes its sounds at start-up, before any trial.
    sounds.client().preloadSounds();

    // What the hub answered and which file the recorder handed out.
    std::mutex mutex;
    std::optional<std::string> hubText;
    std::optional<fs::path> handedOut;
    TranscriptionClient transcription = TranscriptionClientLive::client(hub);
    auto liveTranscribe = transcription.transcribe;
    transcription.transcribe = [&, liveTranscribe](const fs::path& file, const std::string& name,
                                                   const WhisperDecodingOptions& options,
                                                   const ProgressCallback& progress,
                                                   std::stop_token stop) {
        std::string text = liveTranscribe(file, name, options, progress, stop);
        std::lock_guard lock(mutex);
        hubText = text;
        return text;
    };
    RecordingClient recording = recorder.client();
    auto liveStop = recording.stopRecording;
    recording.stopRecording = [&, liveStop] {
        fs::path file = liveStop();
        std::lock_guard lock(mutex);
        handedOut = file;
        return file;
    };

    Dependencies dependencies = Dependencies::test();
    dependencies.set(recording);
    dependencies.set(sounds.client());
    dependencies.set(transcription);
    Store<HomeFeature> store(HomeFeature::State{}, std::move(dependencies), main_);
    HomePage page(store, HomeInputs{granted, granted, granted, false});
    page.resize(720, 1000);
    page.show();
    auto& section = page.tryVoiceInput();
    // The loudest level the meter showed; the last one is the silence after the words.
    double loudest = 0;
    int litBars = 0;
    const Subscription watch = store.subscribe([&](const HomeFeature::State& state) {
        loudest = std::max(loudest, state.meter.averagePower);
        litBars = std::max(litBars, section.levelMeter()->litBars());
    });
    ASSERT_TRUE(section.showsPanel(TryVoiceInputPanel::idle));

    section.microphoneButton()->click();
    ASSERT_TRUE(section.showsPanel(TryVoiceInputPanel::recording));
    // Let the recorder open its stream before the words come.
    spinUntil([] { return false; }, 500);
    speak(server, samples);
    spinUntil([] { return false; }, 400);
    EXPECT_GT(loudest, 0.0) << "the level meter never moved";
    EXPECT_GT(litBars, 0);

    section.stopButton()->click();
    EXPECT_TRUE(section.showsPanel(TryVoiceInputPanel::transcribing));
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto& state = store.state();
            return !state.isTranscribing && (state.tryResult || state.tryError);
        },
        120'000))
        << "the trial never finished";

    std::optional<std::string> answered;
    std::optional<fs::path> recorded;
    {
        std::lock_guard lock(mutex);
        answered = hubText;
        recorded = handedOut;
    }
    ASSERT_TRUE(answered.has_value())
        << "the hub was never asked: " << store.state().tryError.value_or("");
    EXPECT_TRUE(section.showsPanel(TryVoiceInputPanel::idle));
    // The generated model gives the same word for whatever it hears.
    EXPECT_EQ(*answered, "dictova");
    EXPECT_TRUE(section.showsResultCard());
    EXPECT_FALSE(section.showsErrorCard());
    EXPECT_EQ(section.resultText().toStdString(), "dictova");
    ASSERT_TRUE(recorded.has_value());
    EXPECT_FALSE(fs::exists(*recorded)) << "the trial's recording was left behind";

    resetSharedValuesForTesting();
    EXPECT_EQ(TestHome::read(historyFile), historyText);
    EXPECT_EQ(TestHome::read(statsFile), statsText);
}

}  // namespace
}  // namespace dictova::testing
