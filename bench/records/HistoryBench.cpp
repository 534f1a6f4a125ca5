// Loading and saving a history of 10,000 and 100,000 dictations, the sizes a heavy user reaches
// without a history limit. Load is read-the-file + decode; save is what follows a dictation: one
// entry added to the shared history and the document written out by the program's own writer
// and codec (encode, write, fsync, rename). Each reports the heap it needed above what it started
// with ("peak_MB") and, for the load, the heap the loaded history keeps ("kept_MB").
// HistoryMemory adds the two up as the running program holds them: the history loaded at start
// and what one save needs on top of it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#include "arch/Shared.h"
#include "core/records/TranscriptionHistory.h"
#include "features/shared/SharedKeys.h"

// The replaced operator new below takes its memory from malloc, so free is its match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Every allocation of the program counted, so a benchmark can tell how much heap its step took.
std::atomic<std::size_t> liveBytes = 0;
std::atomic<std::size_t> peakBytes = 0;

void* counted(void* block) {
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t now = liveBytes += malloc_usable_size(block);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void uncounted(void* block) noexcept {
    if (block != nullptr) {
        liveBytes -= malloc_usable_size(block);
        std::free(block);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
    return counted(std::malloc(size == 0 ? 1 : size));
}
void operator delete(void* block) noexcept {
    uncounted(block);
}
void operator delete[](void* block) noexcept {
    uncounted(block);
}
void operator delete(void* block, std::size_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    uncounted(block);
}

namespace {

using dictova::Date;
using dictova::FileCodec;
using dictova::Shared;
using dictova::Transcript;
using dictova::TranscriptionHistory;
using dictova::Uuid;

constexpr double megabyte = 1024.0 * 1024.0;

TranscriptionHistory makeHistory(int entries) {
    TranscriptionHistory history;
    history.history.reserve(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        Transcript t;
        t.id = Uuid::random();
        t.timestamp = Date{700000000.0 + i * 37.25};
        t.text = "Dictated sentence number " + std::to_string(i) +
                 ", long enough to look like a real message to a colleague about the plan.";
        t.audioPath = "/home/user/.local/share/com.dictova.macos/Recordings/" +
                      std::to_string(1700000000 + i) + ".5.wav";
        t.duration = 4.5;
        t.sourceAppBundleID = "org.mozilla.firefox";
        t.sourceAppName = "Firefox";
        t.language = "en";
        t.asrVendor = "Whisper";
        t.asrModel = "openai_whisper-base";
        t.asrProcessingTime = 0.42;
        t.rawAsrText = t.text;
        t.wasEnhanced = i % 2 == 0;
        if (i % 2 == 0) {
            t.aiVendor = "OpenAI";
            t.aiModel = "gpt-5-nano";
            t.aiContext = "messaging";
            t.aiPrompt = "Clean up the dictated text without changing its meaning.";
            t.aiProcessingTime = 0.9;
        }
        t.totalProcessingTime = 1.5;
        history.history.push_back(std::move(t));
    }
    return history;
}

FileCodec<TranscriptionHistory> historyCodec() {
    return dictova::historyFileCodec();
}

double heapSince(std::size_t before) {
    return static_cast<double>(liveBytes - before) / megabyte;
}

std::filesystem::path benchFolder() {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("dictova-bench-history-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void LoadHistory(benchmark::State& state) {
    const auto folder = benchFolder();
    const auto file = folder / "transcription_history.json";
    std::ofstream(file, std::ios::binary)
        << makeHistory(static_cast<int>(state.range(0))).toJsonText();
    double peak = 0;
    double kept = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes;
        peakBytes = before;
        {
            std::optional<TranscriptionHistory> history;
            {
                // Read as the program reads its documents: into one string of the file's size.
                bool writable = true;
                const auto text = dictova::detail::readSharedDocument(file, writable);
                history.emplace(TranscriptionHistory::fromJsonText(*text));
            }
            kept = static_cast<double>(liveBytes - before) / megabyte;
            benchmark::DoNotOptimize(history);
        }
        peak = static_cast<double>(peakBytes - before) / megabyte;
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["peak_MB"] = peak;
    state.counters["kept_MB"] = kept;
    std::filesystem::remove_all(folder);
}
BENCHMARK(LoadHistory)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The document text alone, without the disk.
void EncodeHistory(benchmark::State& state) {
    const auto history = makeHistory(static_cast<int>(state.range(0)));
    double peak = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes;
        peakBytes = before;
        benchmark::DoNotOptimize(history.toJsonText());
        peak = static_cast<double>(peakBytes - before) / megabyte;
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(EncodeHistory)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The document text as a save makes it, in pieces handed on as they are made, without the disk.
void EncodeHistoryInPieces(benchmark::State& state) {
    const auto history = makeHistory(static_cast<int>(state.range(0)));
    double peak = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes;
        peakBytes = before;
        bytes = 0;
        history.writeJsonText([&](std::string_view piece) { bytes += piece.size(); });
        peak = static_cast<double>(peakBytes - before) / megabyte;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["peak_MB"] = peak;
}
BENCHMARK(EncodeHistoryInPieces)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void SaveHistory(benchmark::State& state) {
    const auto folder = benchFolder();
    const auto file = folder / "transcription_history.json";
    auto history = Shared<TranscriptionHistory>::fileStorage(
        file, makeHistory(static_cast<int>(state.range(0))), historyCodec());
    const Transcript added = makeHistory(1).history.front();
    double peak = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes;
        peakBytes = before;
        history.withLock([&](TranscriptionHistory& value) {
            value.addNewest(added);
            value.history.pop_back();
        });
        dictova::flushSharedWrites();
        peak = static_cast<double>(peakBytes - before) / megabyte;
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["peak_MB"] = peak;
    dictova::resetSharedValuesForTesting();
    std::filesystem::remove_all(folder);
}
BENCHMARK(SaveHistory)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The history as the running program holds it: read from its file at the first declaration
// ("kept_MB"), then one dictation's save ("save_MB", the heap it needed on top), and the two
// together ("total_MB").
void HistoryMemory(benchmark::State& state) {
    const auto folder = benchFolder();
    const auto file = folder / "transcription_history.json";
    std::ofstream(file, std::ios::binary)
        << makeHistory(static_cast<int>(state.range(0))).toJsonText();
    const Transcript added = makeHistory(1).history.front();
    double kept = 0;
    double save = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes;
        {
            auto history =
                Shared<TranscriptionHistory>::fileStorage(file, TranscriptionHistory{}, historyCodec());
            kept = heapSince(before);
            const std::size_t loaded = liveBytes;
            peakBytes = loaded;
            history.withLock([&](TranscriptionHistory& value) {
                value.addNewest(added);
                value.history.pop_back();
            });
            dictova::flushSharedWrites();
            save = static_cast<double>(peakBytes - loaded) / megabyte;
        }
        dictova::resetSharedValuesForTesting();
    }
    state.counters["kept_MB"] = kept;
    state.counters["save_MB"] = save;
    state.counters["total_MB"] = kept + save;
    std::filesystem::remove_all(folder);
}
BENCHMARK(HistoryMemory)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A dictation's change to the history while views listen to it, as the menu and the history
// page do: the time the changing thread spends, which a copy of the whole history for the
// listeners made grow with the history. The listeners are told on this thread afterwards, as
// the main thread would tell them, outside the time measured.
void ChangeHeardByViews(benchmark::State& state) {
    auto main = std::make_shared<dictova::ManualMainExecutor>();
    dictova::setMainExecutor(main);
    auto history = Shared<TranscriptionHistory>::inMemory(
        "benchHistory", makeHistory(static_cast<int>(state.range(0))));
    std::size_t heard = 0;
    auto subscription = history.subscribe([&](const TranscriptionHistory&) { ++heard; });
    const Transcript added = makeHistory(1).history.front();
    for (auto _ : state) {
        history.withLock([&](TranscriptionHistory& value) {
            value.addNewest(added);
            value.history.pop_back();
        });
        state.PauseTiming();
        main->runPending();
        state.ResumeTiming();
    }
    state.counters["heard"] = static_cast<double>(heard);
    subscription.cancel();
    dictova::resetSharedValuesForTesting();
    dictova::setMainExecutor(nullptr);
}
BENCHMARK(ChangeHeardByViews)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
