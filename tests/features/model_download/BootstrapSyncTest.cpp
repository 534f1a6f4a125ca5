/*
 * Checks three static functions of ModelDownloadFeature with tables of cases: the sync of the
 * bootstrap state with the settings, the display name of a model and the recommended model for a
 * language. They are called directly, without a store. Each sync case starts from the same marked
 * bootstrap value, applies its settings and model list, and compares the complete result, so a
 * field that should have been left alone counts as much as one that was written.
 */
#include <gtest/gtest.h>

#include <string>

#include "features/model_download/SettingsHome.h"
#include "features/settings/model_download/ModelDownloadFeature.h"

namespace dictova {
namespace {

using testing::SettingsHome;
using Feature = ModelDownloadFeature;

constexpr const char* systemError = "Select a language in Settings → System";

// A bootstrap value that no rule writes, so a test sees which fields a sync touched.
ModelBootstrapState untouched() {
    // The fields are readiness, progress, error, model name and display name. A kept progress of
    // 0.25 cannot be mistaken for the 1.0 that a ready model gets.
    return {false, 0.25, "earlier error", "earlier-model", "Earlier"};
}

TEST(BootstrapSync, FollowsTheTranscriptionMode) {
    struct Case {
        const char* what;
        // Applied to fresh settings. The local cases set no mode and so rely on the default.
        std::function<void(DictovaSettings&)> settings;
        std::vector<ModelInfo> models;
        ModelBootstrapState expected;
    };
    const std::vector<ModelInfo> listed = {
        {"small", ModelHealthStatus::downloaded()},
        {"base", ModelHealthStatus::incomplete({"model.bin"})},
    };
    // Cloud is ready at once, and system is ready as soon as a language is set; both ignore the
    // model list. A local model is ready only when its own row is downloaded. Otherwise the names
    // change while the earlier error and progress stay, as for "base". "smal*" would match "small"
    // as a pattern, yet it does not count as downloaded.
    const Case cases[] = {
        {"cloud, known vendor",
         [](auto& s) {
             s.transcriptionMode = "cloud";
             s.cloudTranscriptionVendor = "groq";
             s.cloudTranscriptionModel = "whisper-large-v3";
         },
         {},
         {true, 1.0, std::nullopt, "whisper-large-v3", "Groq"}},
        {"cloud, unknown vendor",
         [](auto& s) {
             s.transcriptionMode = "cloud";
             s.cloudTranscriptionVendor = "acme";
         },
         {},
         {true, 1.0, std::nullopt, "", "Cloud"}},
        {"system with a language",
         [](auto& s) {
             s.transcriptionMode = "system";
             s.systemTranscriptionLocale = "de-DE";
         },
         {},
         {true, 1.0, std::nullopt, "system-asr", "Apple Speech"}},
        {"system with an empty language keeps the progress",
         [](auto& s) {
             s.transcriptionMode = "system";
             s.systemTranscriptionLocale = "";
         },
         {},
         {false, 0.25, systemError, "system-asr", "Apple Speech"}},
        {"system without a language",
         [](auto& s) { s.transcriptionMode = "system"; },
         {},
         {false, 0.25, systemError, "system-asr", "Apple Speech"}},
        {"local, nothing selected: untouched", [](auto& s) { s.selectedModel = ""; }, listed,
         untouched()},
        {"local, selected model downloaded",
         [](auto& s) { s.selectedModel = "small"; },
         listed,
         {true, 1.0, std::nullopt, "small", "Small"}},
        {"local, selected model incomplete keeps error and progress",
         [](auto& s) { s.selectedModel = "base"; },
         listed,
         {false, 0.25, "earlier error", "base", "Base"}},
        {"local, selected model not listed",
         [](auto& s) { s.selectedModel = "openai_whisper-small"; },
         listed,
         {false, 0.25, "earlier error", "openai_whisper-small", "Openai Whisper Small"}},
        {"local, selected pattern matches only its own text",
         [](auto& s) { s.selectedModel = "smal*"; },
         listed,
         {false, 0.25, "earlier error", "smal*", "Smal*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home and state for each case. The last system case needs this, as it expects no
        // locale although the cases before it set one.
        SettingsHome home;
        Feature::State state;
        state.dictovaSettings.withLock([&](DictovaSettings& s) { c.settings(s); });
        state.modelBootstrapState.set(untouched());
        state.availableModels = c.models;
        Feature::syncModelBootstrapState(state);
        EXPECT_EQ(state.modelBootstrapState.get(), c.expected);
    }
}

TEST(BootstrapSync, DisplayNames) {
    // Both rows fit "openai_whisper-large-v3-turbo": the first through its trailing star, the
    // second by its exact name. Order decides, not the closer match.
    std::vector<CuratedModelInfo> catalogue(2);
    catalogue[0].internalName = "openai_whisper-large-v3*";
    catalogue[0].displayName = "Whisper Large v3";
    catalogue[1].internalName = "openai_whisper-large-v3-turbo";
    catalogue[1].displayName = "never reached: the pattern row comes first";
    struct Case {
        const char* name;
        const char* display;
    };
    // A name without a catalogue row is split at "-" and "_", and each part gets a capital first
    // letter and lower case after it. "Breeze-ASR-25" thus becomes "Breeze Asr 25", and "q5_0"
    // ends as "Q5 0".
    const Case cases[] = {
        {"openai_whisper-small", "Openai Whisper Small"},
        {"openai_whisper-large-v3-turbo", "Whisper Large v3"},
        {"Breeze-ASR-25", "Breeze Asr 25"},
        {"large-v3-turbo-q5_0", "Large V3 Turbo Q5 0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feature::displayName(c.name, catalogue), c.display);
    }
}

TEST(BootstrapSync, RecommendationByLanguage) {
    struct Case {
        std::optional<std::string> outputLanguage;
        const char* systemLanguage;
        const char* model;
    };
    // The output language wins over the system language, which is used only when the former is
    // unset or empty: "en-GB" on a "ja" system gives the English model, but "" on the same system
    // gives the Asian one. Case and region do not matter, as "JA" and "en-GB" show. With no
    // language at all the English model is chosen.
    const Case cases[] = {
        {"zh-Hant", "en", "qwen3-asr-0.6b-int8-coreml"},
        {"JA", "en", "qwen3-asr-0.6b-int8-coreml"},
        {"ko", "de", "qwen3-asr-0.6b-int8-coreml"},
        {"yue", "de", "qwen3-asr-0.6b-int8-coreml"},
        {"en", "de", "parakeet-tdt-0.6b-v2-coreml"},
        {"en-GB", "ja", "parakeet-tdt-0.6b-v2-coreml"},
        {"de", "en", "parakeet-tdt-0.6b-v3-coreml"},
        {"fr", "ja", "parakeet-tdt-0.6b-v3-coreml"},
        {std::nullopt, "de", "parakeet-tdt-0.6b-v3-coreml"},
        {"", "ja", "qwen3-asr-0.6b-int8-coreml"},
        {std::nullopt, "", "parakeet-tdt-0.6b-v2-coreml"},
    };
    for (const auto& c : cases) {
        // Prints an unset language differently from an empty one, since the table has both.
        SCOPED_TRACE(c.outputLanguage.value_or("(unset)") + " / " + c.systemLanguage);
        EXPECT_EQ(Feature::languageRecommendation(c.outputLanguage, c.systemLanguage), c.model);
    }
}

}  // namespace
}  // namespace dictova
