/*
 * Checks model files and audio before an engine works on them, and keeps the last error line an
 * engine logged so that it can be added to an exception message. That text is thread-local:
 * clearEngineError empties it, noteEngineLog replaces it while a loader runs, and
 * engineErrorSuffix must be read afterwards on the same thread.
 */
#include "engines/common/EngineSupport.h"

#include <string>

#include <cstdlib>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <thread>

namespace dictova::engine_support {

std::uintmax_t requireModelFile(const std::filesystem::path& file, std::string_view what,
                                std::uintmax_t minimumBytes) {
    std::error_code ec;
    // status follows symbolic links, so a link to a model file passes. Any failure to query the
    // path counts as not found too.
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) {
        throw EngineError(EngineError::Kind::modelNotFound,
                          std::string(what) + " not found: " + file.string(), file);
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw EngineError(EngineError::Kind::modelInvalid,
                          std::string(what) + " is not a file: " + file.string(), file);
    }
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        throw EngineError(EngineError::Kind::modelLoadFailed,
                          std::string(what) + " cannot be read: " + file.string());
    }
    // Opening the file tests the read permission, which status and file_size do not need.
    if (std::ifstream probe(file, std::ios::binary); !probe) {
        throw EngineError(EngineError::Kind::modelLoadFailed,
                          std::string(what) + " cannot be read: " + file.string());
    }
    if (size < minimumBytes) {
        throw EngineError(EngineError::Kind::modelInvalid,
                          std::string(what) + " is too short to be a model (" +
                              std::to_string(size) + " bytes): " + file.string(),
                          file);
    }
    return size;
}

std::string readPrefix(const std::filesystem::path& file, std::size_t bytes) {
    // A file that cannot be opened gives an empty string, because gcount is then 0.
    std::ifstream in(file, std::ios::binary);
    std::string out(bytes, '\0');
    in.read(out.data(), static_cast<std::streamsize>(bytes));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return out;
}

SampleCheck checkSamples(std::span<const float> samples, std::string_view engineName) {
    // About -90 dBFS: below anything a microphone delivers, above rounding noise.
    constexpr float silenceLevel = 3e-5f;
    float peak = 0.0f;
    for (float s : samples) {
        // NaN has to be caught here: std::max(peak, NaN) returns peak, so it would otherwise go
        // unnoticed.
        if (!std::isfinite(s)) {
            throw EngineError(
                EngineError::Kind::invalidInput,
                std::string(engineName) + ": the audio contains invalid samples (NaN or infinity)");
        }
        peak = std::max(peak, std::fabs(s));
    }
    // An empty span leaves the peak at 0 and so counts as silent.
    return peak < silenceLevel ? SampleCheck::silent : SampleCheck::speech;
}

int defaultThreads() {
    // hardware_concurrency may return 0 when the count is unknown; the resulting -2 is raised to
    // 1. Six processors give 4 threads, sixteen give 8.
    const int n = static_cast<int>(std::thread::hardware_concurrency()) - 2;
    return std::clamp(n, 1, 8);
}

namespace {
thread_local std::string lastEngineError;
}  // namespace

void noteEngineLog(bool isError, const char* text) {
    if (!text)
        return;
    // A line that is empty after trimming leaves the previously kept error in place. The prefix is
    // cut only when its colon comes early, so a colon late in a long message does not cost the
    // beginning.
    if (isError) {
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        // "whisper_model_load: invalid model data (bad magic)" -> the part after the function name
        if (const auto colon = line.find(": "); colon != std::string::npos && colon < 48)
            line = line.substr(colon + 2);
        if (!line.empty())
            lastEngineError = line;
    }
    // Evaluated once, at the first non-null line; changing the variable later has no effect.
    static const bool verbose = [] {
        const char* v = std::getenv("DICTOVA_ENGINE_LOG");
        return v && *v && *v != '0';
    }();
    if (verbose)
        std::fputs(text, stderr);
}

std::string trimmedText(const std::string& text) {
    const auto b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

void clearEngineError() {
    lastEngineError.clear();
}

std::string engineErrorSuffix() {
    return lastEngineError.empty() ? std::string() : " (" + lastEngineError + ")";
}

}  // namespace dictova::engine_support
