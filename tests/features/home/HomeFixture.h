// The home feature under test: a private home and resource folder, and fakes of the recorder,
// the transcription hub and the sounds that note their calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clients/recording/RecordingClient.h"
#include "clients/sound_effects/SoundEffectsClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "features/home/HomeFeature.h"
#include "support/CallLog.h"
#include "support/FeatureFixture.h"
#include "support/Gate.h"
#include "support/TestHome.h"

namespace dictova::testing {

using Feature = HomeFeature;
using State = Feature::State;
using Action = Feature::Action;

// What the hub was asked to transcribe.
struct TranscribeRequest {
    // Held by value, because the hub gets its arguments by reference and a test looks at them
    // after the call.
    std::filesystem::path file;
    std::string model;
    WhisperDecodingOptions options;
};

// The fakes capture this fixture and read its members when they are called. A test can therefore
// set the transcript, the error or a gate at any point before the call that uses it.
class HomeTest : public FeatureFixture<Feature> {
  protected:
    HomeTest() { useResourceFolder(); }

    void install(Dependencies& d) override {
        SoundEffectsClient sounds;
        sounds.play = [this](SoundEffect effect) {
            // Any other sound is logged too, so an unexpected one breaks the comparison of the
            // call order.
            calls.add(effect == SoundEffect::startRecording  ? "play(start)"
                      : effect == SoundEffect::stopRecording ? "play(stop)"
                                                             : "play(other)");
        };
        d.set(sounds);

        RecordingClient recording;
        recording.startRecording = [this] {
            // The wait comes before the log entry, so "recording.start" in the log means that the
            // recorder has really started.
            if (startGate) {
                startGate->wait();
            }
            calls.add("recording.start");
        };
        recording.stopRecording = [this] {
            calls.add("recording.stop");
            // Leaves a real file behind. Without it, the checks that the recording was deleted
            // would pass even if nothing deleted it.
            TestHome::write(recordingFile, "RIFF");
            return recordingFile;
        };
        // Every call gets the same stream, so after a second start the new meter loop reads from
        // the levels the test already holds.
        recording.observeAudioLevel = [this] { return levels; };
        d.set(recording);

        TranscriptionClient transcription;
        transcription.transcribe =
            [this](const std::filesystem::path& file, const std::string& model,
                   const WhisperDecodingOptions& options, const ProgressCallback& progress,
                   std::stop_token) -> std::string {
            calls.add("transcribe");
            {
                // The lock covers only the note and is released before the gate below. Held any
                // longer, it would block transcribeRequests for as long as a test keeps the answer
                // back.
                std::lock_guard lock(requestMutex);
                requests.push_back({file, model, options});
            }
            if (progress) {
                progress(Progress{});
            }
            if (transcribeGate) {
                transcribeGate->wait();
            }
            // Thrown after the request is noted and the gate has opened, so a failing call still
            // shows what was asked.
            if (transcribeError) {
                throw std::runtime_error(*transcribeError);
            }
            return transcript;
        };
        d.set(transcription);
    }

    std::vector<TranscribeRequest> transcribeRequests() {
        // Copies the list under the lock, so the caller can read it while the hub is still being
        // called.
        std::lock_guard lock(requestMutex);
        return requests;
    }

    // The trial's answer arrives and shows; nothing else is left running.
    void receiveTrialAnswer(const std::string& text) {
        store->receive(Feature::TryTranscriptionResult{text}, [&](State& s) {
            s.isTranscribing = false;
            s.tryResult = text;
        });
        store->finish();
    }

    // A trial from the start to the stop, the metering already cancelled.
    void recordTrial() {
        // Fits only a state without texts: a start also clears tryResult and tryError, and the
        // change expected here names the recording flag alone.
        store->send(Feature::TryStartRecording{}, [](State& s) { s.isRecording = true; });
        store->send(Feature::TryStopRecording{}, [](State& s) {
            s.isRecording = false;
            s.isTranscribing = true;
        });
    }

    std::filesystem::path recordingFile = home.root() / "recordings" / "trial.wav";
    CallLog calls;
    std::shared_ptr<MeterStream> levels = std::make_shared<MeterStream>();
    std::string transcript = "hello world";
    std::optional<std::string> transcribeError;
    // A gate left null means no waiting.
    std::shared_ptr<Gate> transcribeGate;
    std::shared_ptr<Gate> startGate;
    std::mutex requestMutex;
    std::vector<TranscribeRequest> requests;
};

}  // namespace dictova::testing
