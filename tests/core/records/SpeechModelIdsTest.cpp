/*
 * Pins the strings by which two speech model enums are stored and labelled, and the wording and
 * payloads of realtime recognition errors and events. The model tests go from enum to string and
 * back, the way back being both the lookup functions and the JSON reader. The last two tests build
 * errors and events through factory functions and read them back through accessors or the variant
 * in value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/records/ParakeetModel.h"
#include "core/records/Qwen3Model.h"
#include "core/records/RealtimeASREvent.h"

namespace dictova {
namespace {

TEST(SpeechModelIds, ParakeetCasesInOrder) {
    // ASSERT ends the test on a wrong size, so the indexing below never reaches into a list that
    // is too short.
    ASSERT_EQ(ParakeetModels::allCases.size(), 2u);
    EXPECT_EQ(ParakeetModels::allCases[0], ParakeetModel::englishV2);
    EXPECT_EQ(rawValue(ParakeetModel::englishV2), "parakeet-tdt-0.6b-v2-coreml");
    EXPECT_EQ(rawValue(ParakeetModel::multilingualV3), "parakeet-tdt-0.6b-v3-coreml");
    EXPECT_TRUE(isEnglishOnly(ParakeetModel::englishV2));
    EXPECT_FALSE(isEnglishOnly(ParakeetModel::multilingualV3));
    EXPECT_EQ(languageLabel(ParakeetModel::englishV2), "English");
    EXPECT_EQ(languageLabel(ParakeetModel::multilingualV3), "Multilingual");
    EXPECT_EQ(recommendationLabel(ParakeetModel::englishV2), "Recommended (English)");
    EXPECT_EQ(recommendationLabel(ParakeetModel::multilingualV3), "Recommended (Multilingual)");
}

TEST(SpeechModelIds, Qwen3CasesInOrder) {
    ASSERT_EQ(Qwen3Models::allCases.size(), 2u);
    EXPECT_EQ(Qwen3Models::allCases[0], Qwen3Model::standard);
    EXPECT_EQ(rawValue(Qwen3Model::standard), "qwen3-asr-0.6b-coreml");
    EXPECT_EQ(rawValue(Qwen3Model::lite), "qwen3-asr-0.6b-int8-coreml");
    EXPECT_FALSE(isQuantized(Qwen3Model::standard));
    EXPECT_TRUE(isQuantized(Qwen3Model::lite));
    for (auto model : Qwen3Models::allCases) {
        EXPECT_EQ(languageLabel(model), "Multilingual (30 languages)");
        EXPECT_EQ(recommendationLabel(model), "Recommended (CJK)");
    }
}

TEST(SpeechModelIds, RawValuesMatchOnlyExactly) {
    EXPECT_EQ(parakeetModelFromRawValue("parakeet-tdt-0.6b-v3-coreml"),
              ParakeetModel::multilingualV3);
    EXPECT_EQ(qwen3ModelFromRawValue("qwen3-asr-0.6b-int8-coreml"), Qwen3Model::lite);
    // Near misses that an exact comparison refuses: a missing suffix, other letter case, a leading
    // space and the empty string. Trimming, case folding or prefix matching would let one of them
    // through.
    for (const char* raw : {"parakeet-tdt-0.6b-v3", "PARAKEET-TDT-0.6B-V3-COREML",
                            " parakeet-tdt-0.6b-v3-coreml", ""}) {
        EXPECT_EQ(parakeetModelFromRawValue(raw), std::nullopt) << raw;
    }
    for (const char* raw : {"qwen3-asr-0.6b", "Qwen3-asr-0.6b-coreml", "qwen3-asr-0.6b-coreml "}) {
        EXPECT_EQ(qwen3ModelFromRawValue(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(json::read<ParakeetModel>(json::Json("parakeet-tdt-0.6b-v2-coreml")),
              ParakeetModel::englishV2);
}

TEST(SpeechModelIds, RealtimeErrorDescriptions) {
    using E = RealtimeASRError;
    struct Case {
        E error;
        const char* expected;
    };
    // The message follows its prefix unchanged, neither trimmed nor escaped: an empty one leaves
    // "Auth error: " with its closing space, and " slow down " gives two spaces after the colon.
    // connectionFailed takes an exception and uses its what() text.
    const std::vector<Case> cases{
        {E::authError(""), "Auth error: "},
        {E::quotaExceeded("limit reached"), "Quota exceeded: limit reached"},
        {E::rateLimited(" slow down "), "Rate limited:  slow down "},
        {E::sessionExpired("bye"), "Session expired: bye"},
        {E::serverError("\"boom\""), "Server error: \"boom\""},
        {E::connectionFailed(std::runtime_error("Connection refused")),
         "Connection failed: Connection refused"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.expected);
        // what() gives a C string, so STREQ compares the characters rather than the pointers.
        EXPECT_STREQ(c.error.what(), c.expected);
    }
    EXPECT_EQ(E::rateLimited("x").kind(), E::Kind::rateLimited);
    EXPECT_EQ(E::rateLimited("x").message(), "x");
}

TEST(SpeechModelIds, RealtimeEventsCarryTheirPayloads) {
    const auto started = RealtimeASREvent::sessionStarted("s-1");
    // std::get throws when another alternative is held, so this checks the kind of event as well
    // as its payload.
    EXPECT_EQ(std::get<RealtimeASREvent::SessionStarted>(started.value).sessionId, "s-1");
    const auto failed = RealtimeASREvent::error(RealtimeASRError::authError("bad key"));
    EXPECT_EQ(std::get<RealtimeASREvent::Error>(failed.value).error.errorDescription(),
              "Auth error: bad key");
    EXPECT_TRUE(std::holds_alternative<RealtimeASREvent::Disconnected>(
        RealtimeASREvent::disconnected().value));
}

}  // namespace
}  // namespace dictova
