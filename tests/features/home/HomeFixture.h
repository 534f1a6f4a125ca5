// The home feature under test: a private home and resource folder, and fakes of the recorder,
// the transcription hub and the sounds that note their calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arch/IdleWait.h"
#include "arch/TestStore.h"
#include "clients/recording/RecordingClient.h"
#include "clients/sound_effects/SoundEffectsClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "core/files/Resources.h"
#include "features/home/HomeFeature.h"
#include "support/TestHome.h"

namespace dictova::testing {

using Feature = HomeFeature;
using State = Feature::State;
using Action = Feature::Action;

class HomeCalls {
  public:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// What the hub was asked to transcribe.
struct TranscribeRequest {
    std::filesystem::path file;
    std::string model;
    WhisperDecodingOptions options;
};

// Holds the hub's caller until the test opens it; the wait counts as idle.
class HomeGate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        IdleWait idle;
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class HomeTest : public ::testing::Test {
  protected:
    HomeTest() {
        std::filesystem::create_directories(resources);
        Resources::setResourceFolderForTesting(resources);
    }
    ~HomeTest() override {
        store.reset();
        Resources::setResourceFolderForTesting(std::nullopt);
        resetSharedValuesForTesting();
    }

    void makeStore(State initial = State{}) {
        store = std::make_unique<TestStore<Feature>>(std::move(initial),
                                                     [this](Dependencies& d) { install(d); });
    }

    void install(Dependencies& d) {
        SoundEffectsClient sounds;
        sounds.play = [this](SoundEffect effect) {
            calls.add(effect == SoundEffect::startRecording  ? "play(start)"
                      : effect == SoundEffect::stopRecording ? "play(stop)"
                                                             : "play(other)");
        };
        d.set(sounds);

        RecordingClient recording;
        recording.startRecording = [this] {
            if (startGate) {
                startGate->wait();
            }
            calls.add("recording.start");
        };
        recording.stopRecording = [this] {
            calls.add("recording.stop");
            TestHome::write(recordingFile, "RIFF");
            return recordingFile;
        };
        recording.observeAudioLevel = [this] { return levels; };
        d.set(recording);

        TranscriptionClient transcription;
        transcription.transcribe =
            [this](const std::filesystem::path& file, const std::string& model,
                   const WhisperDecodingOptions& options, const ProgressCallback& progress,
                   std::stop_token) -> std::string {
            calls.add("transcribe");
            {
                std::lock_guard lock(requestMutex);
                requests.push_back({file, model, options});
            }
            if (progress) {
                progress(Progress{});
            }
            if (transcribeGate) {
                transcribeGate->wait();
            }
            if (transcribeError) {
                throw std::runtime_error(*transcribeError);
            }
            return transcript;
        };
        d.set(transcription);
    }

    std::vector<TranscribeRequest> transcribeRequests() {
        std::lock_guard lock(requestMutex);
        return requests;
    }

    // A trial from the start to the stop, the metering already cancelled.
    void recordTrial() {
        store->send(Feature::TryStartRecording{}, [](State& s) { s.isRecording = true; });
        store->send(Feature::TryStopRecording{}, [](State& s) {
            s.isRecording = false;
            s.isTranscribing = true;
        });
    }

    static void changeSettings(const std::function<void(DictovaSettings&)>& change) {
        dictovaSettings().withLock(change);
    }

    TestHome home;
    std::filesystem::path resources = home.root() / "resources";
    std::filesystem::path recordingFile = home.root() / "recordings" / "trial.wav";
    HomeCalls calls;
    std::shared_ptr<MeterStream> levels = std::make_shared<MeterStream>();
    std::string transcript = "hello world";
    std::optional<std::string> transcribeError;
    std::shared_ptr<HomeGate> transcribeGate;
    std::shared_ptr<HomeGate> startGate;
    std::mutex requestMutex;
    std::vector<TranscribeRequest> requests;
    std::unique_ptr<TestStore<Feature>> store;
};

}  // namespace dictova::testing
