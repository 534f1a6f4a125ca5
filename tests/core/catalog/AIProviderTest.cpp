/*
 * Pins the provider registry: the order of the cases, their raw strings, display names and key
 * accounts, and how a provider is read from and written to JSON. One table holds the expected
 * facts, and each row is checked in both directions, from provider to raw string and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog/AIProvider.h"
#include "core/json/Json.h"

namespace dictova {
namespace {

TEST(AIProviderRegistry, CasesWithRawValuesNamesAndKeychainAccounts) {
    struct Row {
        AIProvider provider;
        const char* raw;
        const char* name;
        const char* account;  // nullptr: no key
    };
    // The row order is part of the test, because the loop compares row i with case i of the
    // registry. A new provider needs a row at the same position.
    const Row rows[] = {
        {AIProvider::openai, "openai", "OpenAI", "dictova_openai_key"},
        {AIProvider::anthropic, "anthropic", "Anthropic", "dictova_anthropic_key"},
        {AIProvider::gemini, "gemini", "Google Gemini", "dictova_gemini_key"},
        {AIProvider::groq, "groq", "Groq", "dictova_groq_key"},
        {AIProvider::mistral, "mistral", "Mistral", "dictova_mistral_key"},
        {AIProvider::local, "local", "Local (On-Device)", nullptr},
        {AIProvider::appleIntelligence, "appleIntelligence", "Apple Intelligence", nullptr},
    };
    // Stops the test on a length mismatch, since the loop indexes allCases() by the row count.
    ASSERT_EQ(AIProviders::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(AIProviders::allCases()[i], row.provider);
        EXPECT_EQ(rawValue(row.provider), row.raw);
        EXPECT_EQ(AIProviders::fromRawValue(row.raw), row.provider);
        EXPECT_EQ(AIProviders::displayName(row.provider), row.name);
        // Needing a key and having an account must go together: a null account in the table means
        // that both are absent.
        EXPECT_EQ(AIProviders::requiresAPIKey(row.provider), row.account != nullptr);
        if (row.account) {
            EXPECT_EQ(AIProviders::keychainAccount(row.provider), row.account);
        } else {
            EXPECT_EQ(AIProviders::keychainAccount(row.provider), std::nullopt);
        }
    }
    // Copied into a vector so that order and content are compared in one step. The two providers
    // without a key are not in this list.
    const std::vector<AIProvider> cloud(AIProviders::cloudProviders().begin(),
                                        AIProviders::cloudProviders().end());
    EXPECT_EQ(cloud, (std::vector{AIProvider::openai, AIProvider::anthropic, AIProvider::gemini,
                                  AIProvider::groq, AIProvider::mistral}));
}

TEST(AIProviderRegistry, RawValuesMatchExactlyInJsonToo) {
    // Neither case nor outer blanks are forgiven: "openai " with its trailing blank is no
    // provider.
    for (const char* raw : {"OpenAI", "OPENAI", "openai ", "", "apple_intelligence"}) {
        EXPECT_EQ(AIProviders::fromRawValue(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(json::dump(json::write(AIProvider::appleIntelligence)), R"("appleIntelligence")");
    EXPECT_EQ(json::read<AIProvider>(json::parse(R"("groq")")), AIProvider::groq);
    // In JSON an unknown name is an error and not an empty result, and so is a value of another
    // type, such as the number below.
    EXPECT_THROW(json::read<AIProvider>(json::parse(R"("Groq")")), json::JsonError);
    EXPECT_THROW(json::read<AIProvider>(json::parse("1")), json::JsonError);
}

}  // namespace
}  // namespace dictova
