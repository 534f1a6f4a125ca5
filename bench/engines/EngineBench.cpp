// Our Whisper and Parakeet layers against whisper-cli and parakeet-cli on the
// same generated model of real size and the same 30 s of festival speech,
// model load included on both sides; then PocketSphinx's real-time factor on
// the festival phrases.
//
//   build/bench/engines/dictova_engines_bench
//
// Prints "<engine> layer/cli time ratio" lines at the end (target: <= 1.05).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/WavSamples.h"
#include "engines/parakeet/ParakeetEngine.h"
#include "engines/sphinx/SphinxRecognizer.h"
#include "engines/whisper/WhisperEngine.h"

namespace {

namespace fs = std::filesystem;
// Shared by the four Whisper and Parakeet benchmarks, as an option on the layer side and as -t on
// the command line, so neither side gains from a different thread count.
constexpr int threads = 4;
const fs::path benchDir = DICTOVA_BENCH_DIR;
const fs::path speech = benchDir / "speech" / "long30.wav";

// Returns the path of a generated model, making it only if it is absent: "whisper" and "tiny" give
// models/whisper-tiny.bin under benchDir. Callers ask before their timed loop, so generation is
// never measured.
fs::path model(const std::string& kind, const std::string& size) {
    const auto file = benchDir / "models" / (kind + "-" + size + ".bin");
    if (!fs::exists(file)) {
        fs::create_directories(file.parent_path());
        // The generator writes to a .part name that is renamed only after it succeeds; otherwise
        // an interrupted run would leave a partial file that the exists check accepts next time.
        const std::string cmd = std::string(DICTOVA_MODEL_GENERATOR) + " " + kind + " " +
                                file.string() + ".part --size " + size;
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("cannot generate " + file.string());
        fs::rename(file.string() + ".part", file);
    }
    return file;
}

using dictova::test::readWav;

// Blocks until the command ends. A non-zero status throws, so a command that fails early is not
// recorded as a fast run.
void run(const std::string& cmd) {
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + cmd);
}

// Both sides decode alike: greedy, one candidate, no temperature fallback.
void WhisperLayer(benchmark::State& state) {
    const auto file = model("whisper", "tiny");
    for (auto _ : state) {
        // Reading the audio and building the engine stay inside the loop because the command-line
        // tool does both in each new process.
        const auto samples = readWav(speech);
        dictova::WhisperEngine engine(file);
        dictova::WhisperDecodingOptions o;
        o.threads = threads;
        o.language = "en";
        o.bestOf = 1;
        o.temperatureIncrement = 0;
        benchmark::DoNotOptimize(engine.transcribe(samples, o));
    }
}

void WhisperCli(benchmark::State& state) {
    const auto file = model("whisper", "tiny");
    // The flags -bs 1, -bo 1 and -nf mirror the decoding options set in WhisperLayer; change both
    // sides together or the ratio compares different work.
    const std::string cmd = std::string(DICTOVA_WHISPER_CLI) + " -m " + file.string() + " -f " +
                            speech.string() + " -t " + std::to_string(threads) +
                            " -l en -bs 1 -bo 1 -nf -np";
    for (auto _ : state)
        run(cmd);
}

void ParakeetLayer(benchmark::State& state) {
    const auto file = model("parakeet", "small");
    for (auto _ : state) {
        const auto samples = readWav(speech);
        dictova::ParakeetEngine engine(file);
        dictova::ParakeetOptions o;
        o.threads = threads;
        benchmark::DoNotOptimize(engine.transcribe(samples, o));
    }
}

void ParakeetCli(benchmark::State& state) {
    const auto file = model("parakeet", "small");
    const std::string cmd = std::string(DICTOVA_PARAKEET_CLI) + " -m " + file.string() + " -f " +
                            speech.string() + " -t " + std::to_string(threads);
    for (auto _ : state)
        run(cmd);
}

void SphinxPhrases(benchmark::State& state) {
    // Built once outside the loop, so unlike the engine benchmarks this one leaves model loading
    // out of its time.
    dictova::SphinxRecognizer recognizer(dictova::SphinxLanguagePack::systemRoot() / "en-us");
    std::vector<std::vector<float>> phrases;
    double audioSeconds = 0;
    // Phrases are numbered from 1 without gaps: with 1, 2 and 4 present, only the first two are
    // read.
    for (int i = 1; fs::exists(benchDir / "speech" / (std::to_string(i) + ".wav")); ++i) {
        phrases.push_back(readWav(benchDir / "speech" / (std::to_string(i) + ".wav")));
        // Counts 16,000 samples as one second, so 48,000 samples add 3.0.
        audioSeconds += phrases.back().size() / 16000.0;
    }
    double busy = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& p : phrases)
            benchmark::DoNotOptimize(recognizer.recognize(p));
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // busy sums all iterations, so the audio length is multiplied by their number: 6 s busy over 3
    // passes of 10 s gives 0.2.
    state.counters["rtf"] = busy / (audioSeconds * static_cast<double>(state.iterations()));
    state.counters["audio_s"] = audioSeconds;
}

// Wall time is needed because the command-line tools work in child processes. Iterations(3) and
// UseRealTime() also add the name suffix that RatioReporter looks up, so change them together.
BENCHMARK(WhisperLayer)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(WhisperCli)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(ParakeetLayer)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(ParakeetCli)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(SphinxPhrases)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Stores each time under the full benchmark name for Finalize, then leaves the printing to the
    // base class.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const std::string engine : {"Whisper", "Parakeet"}) {
            const auto layer = seconds_.find(engine + "Layer/iterations:3/real_time");
            const auto cli = seconds_.find(engine + "Cli/iterations:3/real_time");
            // A benchmark left out by a filter has no entry, so its engine gets no ratio line.
            if (layer == seconds_.end() || cli == seconds_.end() || cli->second <= 0)
                continue;
            std::cout << engine << " layer/cli time ratio: " << layer->second / cli->second
                      << " (target <= 1.05)\n";
        }
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
