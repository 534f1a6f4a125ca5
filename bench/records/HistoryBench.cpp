// Loading and saving a history of 10,000 dictations, the size a heavy user reaches without a
// history limit. Load is read-the-file + decode; save is encode + write-the-file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/records/TranscriptionHistory.h"

namespace {

using dictova::Date;
using dictova::Transcript;
using dictova::TranscriptionHistory;
using dictova::Uuid;

constexpr int kEntries = 10'000;

TranscriptionHistory makeHistory() {
    TranscriptionHistory history;
    history.history.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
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

std::filesystem::path benchFile() {
    return std::filesystem::temp_directory_path() /
           ("dictova-bench-history-" + std::to_string(::getpid()) + ".json");
}

void LoadHistory10k(benchmark::State& state) {
    const auto file = benchFile();
    std::ofstream(file, std::ios::binary) << makeHistory().toJsonText();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto history = TranscriptionHistory::fromJsonText(text.str());
        benchmark::DoNotOptimize(history);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(LoadHistory10k)->Unit(benchmark::kMillisecond);

void SaveHistory10k(benchmark::State& state) {
    const auto history = makeHistory();
    const auto file = benchFile();
    for (auto _ : state) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << history.toJsonText();
        out.flush();
    }
    std::filesystem::remove(file);
}
BENCHMARK(SaveHistory10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
