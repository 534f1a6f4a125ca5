/*
 * Pins two catalogs to literal tables: the models listed for each AIProvider, and the cloud
 * transcription vendors with their names, models, streaming flags and language codes. The expected
 * values are written out here rather than computed, so a change to a catalog has to be repeated in
 * these tables. Order counts as well as content, because lists are compared whole and some rows
 * are picked by index. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/AIEnhanceModelRegistry.h"
#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "core/json/Json.h"

namespace dictova {
namespace {

// Keeps the order of the rows, so comparing the result with a literal list checks sequence as well
// as content. It fits the rows of both registries because it asks only for an id member.
std::vector<std::string> ids(const auto& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id);
    return out;
}

TEST(AIEnhanceModelRegistry, ModelsAndDefaultsPerProvider) {
    namespace R = AIEnhanceModelRegistry;
    // The total is the sum of the lists below, 7 + 3 + 3 + 3 + 1 = 17, which leaves no row for
    // local or appleIntelligence.
    EXPECT_EQ(R::models().size(), 17u);
    EXPECT_EQ(ids(R::models(AIProvider::openai)),
              (std::vector<std::string>{"gpt-5", "gpt-5-mini", "gpt-5-nano", "gpt-4.1",
                                        "gpt-4.1-mini", "gpt-4.1-nano", "o3-mini"}));
    EXPECT_EQ(
        ids(R::models(AIProvider::anthropic)),
        (std::vector<std::string>{"claude-sonnet-4-6", "claude-haiku-4-5", "claude-opus-4-6"}));
    EXPECT_EQ(
        ids(R::models(AIProvider::gemini)),
        (std::vector<std::string>{"gemini-2.5-flash", "gemini-2.5-flash-lite", "gemini-2.5-pro"}));
    EXPECT_EQ(ids(R::models(AIProvider::groq)),
              (std::vector<std::string>{"openai/gpt-oss-20b", "openai/gpt-oss-120b",
                                        "llama-3.3-70b-versatile"}));
    EXPECT_EQ(
        R::models(AIProvider::mistral),
        (std::vector<R::Model>{{"mistral-small-latest", "Mistral Small", AIProvider::mistral}}));
    // These positions fit a combined list grouped by provider: index 6 is the last of the seven
    // OpenAI rows, and index 13 (7 + 3 + 3) is the first Groq row.
    EXPECT_EQ(R::models()[6], (R::Model{"o3-mini", "o3 Mini", AIProvider::openai}));
    EXPECT_EQ(R::models()[13].displayName, "OpenAI GPT-OSS 20B");

    const std::pair<AIProvider, const char*> defaults[] = {
        {AIProvider::openai, "gpt-5-nano"},
        {AIProvider::anthropic, "claude-sonnet-4-6"},
        {AIProvider::gemini, "gemini-2.5-flash"},
        {AIProvider::groq, "openai/gpt-oss-20b"},
        {AIProvider::mistral, "mistral-small-latest"},
        {AIProvider::local, ""},
        {AIProvider::appleIntelligence, ""},
    };
    for (const auto& [provider, id] : defaults) {
        SCOPED_TRACE(rawValue(provider));
        EXPECT_EQ(R::defaultModelId(provider), id);
        const auto rows = R::models(provider);
        // An empty default id marks a provider without any models, so its row list must be empty
        // too.
        if (*id) {
            EXPECT_NE(std::find(ids(rows).begin(), ids(rows).end(), id), ids(rows).end());
        } else {
            EXPECT_TRUE(rows.empty());
        }
    }
}

TEST(CloudVendorRegistry, VendorsWithRawValuesNamesAndAccounts) {
    struct Row {
        CloudTranscriptionVendor vendor;
        const char* raw;
        const char* name;
        const char* defaultModel;
    };
    // The rows stand in the order of allCases(), since the loop compares both by index.
    const Row rows[] = {
        {CloudTranscriptionVendor::openai, "openai", "OpenAI", "gpt-4o-transcribe"},
        {CloudTranscriptionVendor::groq, "groq", "Groq", "whisper-large-v3-turbo"},
        {CloudTranscriptionVendor::mistral, "mistral", "Mistral",
         "voxtral-mini-transcribe-realtime-2602"},
        {CloudTranscriptionVendor::elevenlabs, "elevenlabs", "ElevenLabs", "scribe_v2_realtime"},
    };
    // This has to stop the test on a mismatch, because the loop would otherwise index past the end
    // of a shorter allCases().
    ASSERT_EQ(CloudTranscriptionVendors::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(CloudTranscriptionVendors::allCases()[i], row.vendor);
        EXPECT_EQ(rawValue(row.vendor), row.raw);
        EXPECT_EQ(CloudTranscriptionVendors::fromRawValue(row.raw), row.vendor);
        EXPECT_EQ(CloudTranscriptionVendors::displayName(row.vendor), row.name);
        // The account name is built from the raw value, for example "dictova_groq_key", so
        // changing a raw value would also change where a stored key is looked up.
        EXPECT_EQ(CloudTranscriptionVendors::keychainAccount(row.vendor),
                  std::string("dictova_") + row.raw + "_key");
        EXPECT_EQ(CloudTranscriptionModelRegistry::defaultModelId(row.vendor), row.defaultModel);
        EXPECT_EQ(json::dump(json::write(row.vendor)), std::string("\"") + row.raw + "\"");
    }
    // Lookup is exact about case: "elevenlabs" is the raw value, while the display name
    // "ElevenLabs" finds nothing. Reading JSON is stricter still and throws instead of returning
    // an empty result.
    EXPECT_EQ(CloudTranscriptionVendors::fromRawValue("ElevenLabs"), std::nullopt);
    EXPECT_THROW(json::read<CloudTranscriptionVendor>(json::parse(R"("OpenAI")")), json::JsonError);
}

TEST(CloudVendorRegistry, ModelsStreamingAndBatchFallback) {
    namespace R = CloudTranscriptionModelRegistry;
    // Stops the test on a wrong size, because a row is read by index further down.
    ASSERT_EQ(R::allModels().size(), 8u);
    EXPECT_EQ(
        ids(R::models(CloudTranscriptionVendor::openai)),
        (std::vector<std::string>{"whisper-1", "gpt-4o-transcribe", "gpt-4o-mini-transcribe"}));
    EXPECT_EQ(ids(R::models(CloudTranscriptionVendor::groq)),
              std::vector<std::string>{"whisper-large-v3-turbo"});
    EXPECT_EQ(R::allModels()[5],
              (CloudTranscriptionModelInfo{"voxtral-mini-transcribe-realtime-2602",
                                           "Voxtral Realtime", CloudTranscriptionVendor::mistral,
                                           true, "voxtral-mini-latest"}));
    struct Case {
        const char* id;
        bool streaming;
        const char* batch;
    };
    // A streaming id is exchanged for its batch counterpart. Other ids come back unchanged,
    // including unknown, empty and differently cased ones, so "SCRIBE_V2_REALTIME" is neither
    // streaming nor mapped.
    const Case cases[] = {
        {"scribe_v2_realtime", true, "scribe_v2"},
        {"scribe_v2", false, "scribe_v2"},
        {"voxtral-mini-transcribe-realtime-2602", true, "voxtral-mini-latest"},
        {"whisper-1", false, "whisper-1"},
        {"no-such-model", false, "no-such-model"},
        {"SCRIBE_V2_REALTIME", false, "SCRIBE_V2_REALTIME"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(R::isStreaming(c.id), c.streaming);
        EXPECT_EQ(R::batchModelId(c.id), c.batch);
    }
}

TEST(CloudVendorRegistry, LanguageCodeForEachVendor) {
    using V = CloudTranscriptionVendor;
    struct Case {
        std::optional<std::string> language;
        V vendor;
        std::optional<std::string> expected;
    };
    // The part after the hyphen is dropped and the rest lowercased, so "pt-BR" becomes "pt".
    // ElevenLabs gets a three-letter code such as "por", but "ca" and "x" pass through as they
    // are. An empty language counts as none. The Greek row shows that cutting to two goes by
    // characters, not bytes: "ελ" is four bytes in UTF-8.
    const Case cases[] = {
        {"zh-Hant", V::elevenlabs, "zho"}, {"zh-Hant", V::openai, "zh"},
        {"pt-BR", V::elevenlabs, "por"},   {"pt-BR", V::groq, "pt"},
        {"EN", V::mistral, "en"},          {"EN", V::elevenlabs, "eng"},
        {"ca", V::elevenlabs, "ca"},       {"he", V::elevenlabs, "heb"},
        {"x", V::elevenlabs, "x"},         {"", V::openai, std::nullopt},
        {"", V::elevenlabs, std::nullopt}, {std::nullopt, V::groq, std::nullopt},
        {"ΕΛΛ", V::openai, "ελ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.value_or("<none>") + " " + std::string(rawValue(c.vendor)));
        EXPECT_EQ(CloudTranscriptionVendors::languageCode(c.vendor, c.language), c.expected);
    }
}

}  // namespace
}  // namespace dictova
