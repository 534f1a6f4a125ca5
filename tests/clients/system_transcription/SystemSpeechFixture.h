// Language-pack folders, clients over them and the festival recording, for the system speech
// tests.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arch/Shared.h"
#include "clients/system_transcription/SystemTranscriptionClientLive.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

inline const std::filesystem::path speechDir = DICTOVA_SYSTEM_SPEECH_DIR;
inline const std::string phrase = DICTOVA_SYSTEM_SPEECH_PHRASE;
inline const std::filesystem::path debianEnglish = SphinxLanguagePack::systemRoot() / "en-us";

// A folder PocketSphinx's pack finder takes as complete; nothing in it loads.
inline void makeFakePack(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "acoustic");
    writeFile(folder / "acoustic" / "mdef", "fake");
    writeFile(folder / "words.lm.bin", "fake");
    writeFile(folder / "words.dict", "hello HH AH L OW\n");
}

// The Debian US English pack copied file by file, as a download would leave it.
inline void copyDebianEnglish(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy(debianEnglish, folder, std::filesystem::copy_options::recursive);
}

// A recording as planar float frames in its own rate.
inline AudioBuffer readSound(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound)
        throw std::runtime_error("cannot open " + file.string());
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(sound, frames.data(), info.frames);
    sf_close(sound);
    AudioBuffer buffer;
    buffer.format = AudioFormat{static_cast<double>(info.samplerate),
                                static_cast<std::uint32_t>(info.channels)};
    buffer.channels.assign(static_cast<std::size_t>(info.channels),
                           std::vector<float>(static_cast<std::size_t>(info.frames)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(info.frames); ++i) {
        for (std::size_t c = 0; c < buffer.channels.size(); ++c)
            buffer.channels[c][i] = frames[i * buffer.channels.size() + c];
    }
    return buffer;
}

inline AudioBuffer slice(const AudioBuffer& whole, std::size_t at, std::size_t frames) {
    AudioBuffer part;
    part.format = whole.format;
    for (const auto& channel : whole.channels) {
        const auto end = std::min(channel.size(), at + frames);
        part.channels.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(at),
                                   channel.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return part;
}

// A data folder and a system pack root of the test's own; the shared documents declared in it
// are forgotten before it goes.
class SystemSpeechTest : public ::testing::Test {
  protected:
    ~SystemSpeechTest() override { resetSharedValuesForTesting(); }

    std::filesystem::path dataFolder() const { return folder_.path() / "data"; }
    std::filesystem::path systemRoot() const { return folder_.path() / "system"; }
    std::filesystem::path userPacks() const { return dataFolder() / "speech-packs"; }

    SystemTranscriptionClientLive::Environment environment(
        std::vector<std::filesystem::path> systemRoots) const {
        SystemTranscriptionClientLive::Environment environment;
        environment.systemPackRoots = std::move(systemRoots);
        environment.dataFolder = [folder = dataFolder()] {
            std::filesystem::create_directories(folder);
            return folder;
        };
        return environment;
    }
    // The real US English pack from the system; a data folder of this test's own.
    SystemTranscriptionClientLive::Environment englishEnvironment() const {
        return environment({SphinxLanguagePack::systemRoot()});
    }

    TemporaryFolder folder_;
};

// Whether calling `body` throws the client error `code` with its exact text.
template <class F>
::testing::AssertionResult throwsASRError(F&& body, SystemASRError::Code code) {
    try {
        body();
    } catch (const SystemASRError& error) {
        if (error.code() != code)
            return ::testing::AssertionFailure() << "other code: " << error.what();
        if (error.what() != SystemASRError::description(code))
            return ::testing::AssertionFailure() << "text: " << error.what();
        return ::testing::AssertionSuccess();
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << "other error: " << error.what();
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

}  // namespace dictova::testing
