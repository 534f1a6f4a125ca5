// Reading a settings file stuffed with unknown keys: 80,000 of them make an 870 KB file,
// which took 7 s while each key was searched for among the earlier ones. The reading time
// per key must stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <string>

#include "core/records/DictovaSettings.h"

namespace {

void ReadSettingsWithUnknownKeys(benchmark::State& state) {
    std::string text = "{";
    for (int i = 0; i < state.range(0); ++i)
        text +=
            (i ? ",\"" : "\"") + std::string("unknownSettingNumber") + std::to_string(i) + "\":0";
    text += "}";
    for (auto _ : state)
        benchmark::DoNotOptimize(dictova::DictovaSettings::fromJsonText(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(ReadSettingsWithUnknownKeys)
    ->Arg(20'000)
    ->Arg(80'000)
    ->Arg(180'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
