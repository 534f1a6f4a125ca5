// The program as the whole-program benchmarks run it: past onboarding, on the system
// recogniser, without sounds, which would only add their own playing time to nothing we
// measure.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "e2e/DictationRun.h"

namespace dictova::bench {

// False, having said why on stderr, when the set-up or the start failed.
inline bool startBenchProgram(
    testing::DictationRun& run,
    const std::map<std::string, std::optional<std::string>>& environment = {}) {
    if (const auto failure = run.failure()) {
        std::fprintf(stderr, "set-up failed: %s\n", failure->c_str());
        return false;
    }
    run.writeSettings([](DictovaSettings& s) {
        s.transcriptionMode = "system";
        s.systemTranscriptionLocale = "en-US";
        s.soundEffectsEnabled = false;
    });
    if (const std::string problem = run.start(environment); !problem.empty()) {
        std::fprintf(stderr, "start failed: %s\n%s\n", problem.c_str(),
                     run.session().log().c_str());
        return false;
    }
    return true;
}

}  // namespace dictova::bench
