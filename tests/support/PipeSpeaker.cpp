/*
 * Plays queued samples into the server's pipe from a thread of its own, and loads WAV files as
 * samples that can be queued. say() appends under the mutex, and the thread takes one chunk per
 * tick under the same mutex. It writes the chunk after releasing the lock, so a slow pipe does not
 * hold up say(). A failed write ends the thread and clears healthy_, which also wakes a caller of
 * waitUntilSaid().
 */
#include "support/PipeSpeaker.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "support/TemporaryFolder.h"

namespace dictova::testing {

// Fifty chunks make a second: at 48000 Hz a chunk is 960 frames. The server is kept by reference
// and must outlive the speaker.
PipeSpeaker::PipeSpeaker(PulseAudioServer& server)
    : server_(server), chunkFrames_(server.options().pipeRate / 50) {
    thread_ = std::thread([this] { run(); });
}

// The flag is read once per tick, so the join waits for the current chunk and its sleep. Samples
// still queued are dropped.
PipeSpeaker::~PipeSpeaker() {
    stopping_ = true;
    thread_.join();
}

void PipeSpeaker::say(const std::vector<float>& samples) {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), samples.begin(), samples.end());
}

bool PipeSpeaker::waitUntilSaid(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return said_.wait_for(lock, timeout, [&] { return queue_.empty() || !healthy_; }) && healthy_;
}

// Only a failed write ends the loop early. When the pipe is full or cannot be opened, the chunk is
// lost and healthy_ stays true.
void PipeSpeaker::run() {
    using clock = std::chrono::steady_clock;
    const auto chunk = std::chrono::milliseconds(20);
    auto next = clock::now();
    std::vector<float> samples(chunkFrames_);
    while (!stopping_) {
        {
            std::lock_guard lock(mutex_);
            const std::size_t taken = std::min(queue_.size(), samples.size());
            std::copy_n(queue_.begin(), taken, samples.begin());
            std::fill(samples.begin() + static_cast<std::ptrdiff_t>(taken), samples.end(), 0.0f);
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
        }
        said_.notify_all();
        // Nobody records when the pipe is full: what is said then is lost, as in a room.
        if (server_.pipeHasSpace(std::chrono::milliseconds(0)) && !server_.writeToPipe(samples)) {
            healthy_ = false;
            said_.notify_all();
            return;
        }
        // Paced by the clock, not by the pipe: the server reads as fast as it is fed.
        next += chunk;
        const auto now = clock::now();
        // Short delays are caught up: 100 ms behind, the next chunks go out without sleeping.
        // Beyond 200 ms the schedule restarts from now, which avoids a long burst.
        if (next < now - std::chrono::milliseconds(200)) {
            next = now;
        }
        std::this_thread::sleep_until(next);
    }
}

std::vector<float> readWavSamples(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    // RIFF chunks: find "fmt " (16-bit PCM, one channel) and "data".
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        throw std::runtime_error("not a WAV file: " + file.string());
    }
    // Copied with memcpy because a chunk may start at an unaligned offset. WAV numbers are
    // little-endian and are taken in the host's byte order.
    auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    auto u16 = [&](std::size_t at) {
        std::uint16_t value = 0;
        std::memcpy(&value, bytes.data() + at, 2);
        return value;
    };
    std::size_t at = 12;
    bool pcm16Mono = false;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            pcm16Mono = u16(body) == 1 && u16(body + 2) == 1 && u16(body + 14) == 16;
        } else if (id == "data") {
            if (!pcm16Mono) {
                break;
            }
            // A data size reaching past the end of the file is cut to what is there.
            const std::size_t end = std::min(bytes.size(), body + size);
            std::vector<float> samples;
            samples.reserve((end - body) / 2);
            for (std::size_t i = body; i + 1 < end; i += 2) {
                // Maps -32768 to -1.0 and 16384 to 0.5; 32767 stays just below 1.0.
                samples.push_back(static_cast<float>(static_cast<std::int16_t>(u16(i))) / 32768.0f);
            }
            return samples;
        }
        // Chunks are padded to even length: a body of 5 bytes at offset 20 puts the next header at
        // 26.
        at = body + size + (size & 1);
    }
    throw std::runtime_error("not a 16-bit mono PCM WAV file: " + file.string());
}

}  // namespace dictova::testing
