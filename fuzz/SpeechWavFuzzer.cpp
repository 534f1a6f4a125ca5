// Recordings as the local speech engines read them: any format the sound library knows, and
// the WAV files the Whisper hub reads on its own.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "FuzzSupport.h"
#include "clients/speech_models/SpeechAudioFile.h"
#include "clients/transcription/RecordingSamples.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const auto& file = fuzz::inputFile(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        (void)SpeechAudioFile::readMono16k(file);
    } catch (const std::runtime_error&) {
    }
    try {
        (void)RecordingSamples::readMono16k(file);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
