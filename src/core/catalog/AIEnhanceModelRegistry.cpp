/*
 * Holds a fixed list of cloud models and answers two questions about it: which rows belong to a
 * provider, and which model id a provider starts with. The filtered list is drawn from the
 * catalogue, while the default ids are written out separately in a switch, so the two have to be
 * kept in step by hand.
 */
#include "core/catalog/AIEnhanceModelRegistry.h"

namespace dictova::AIEnhanceModelRegistry {

const std::vector<Model>& models() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Model> catalogue{
        {"gpt-5", "GPT-5", AIProvider::openai},
        {"gpt-5-mini", "GPT-5 Mini", AIProvider::openai},
        {"gpt-5-nano", "GPT-5 Nano", AIProvider::openai},
        {"gpt-4.1", "GPT-4.1", AIProvider::openai},
        {"gpt-4.1-mini", "GPT-4.1 Mini", AIProvider::openai},
        {"gpt-4.1-nano", "GPT-4.1 Nano", AIProvider::openai},
        {"o3-mini", "o3 Mini", AIProvider::openai},
        {"claude-sonnet-4-6", "Claude Sonnet 4.6", AIProvider::anthropic},
        {"claude-haiku-4-5", "Claude Haiku 4.5", AIProvider::anthropic},
        {"claude-opus-4-6", "Claude Opus 4.6", AIProvider::anthropic},
        {"gemini-2.5-flash", "Gemini 2.5 Flash", AIProvider::gemini},
        {"gemini-2.5-flash-lite", "Gemini 2.5 Flash Lite", AIProvider::gemini},
        {"gemini-2.5-pro", "Gemini 2.5 Pro", AIProvider::gemini},
        {"openai/gpt-oss-20b", "OpenAI GPT-OSS 20B", AIProvider::groq},
        {"openai/gpt-oss-120b", "OpenAI GPT-OSS 120B", AIProvider::groq},
        {"llama-3.3-70b-versatile", "Llama 3.3 70B", AIProvider::groq},
        {"mistral-small-latest", "Mistral Small", AIProvider::mistral},
    };
    return catalogue;
}

// Scans the whole catalogue and copies the matching rows, so the caller owns the result. For
// `groq` that gives three rows.
std::vector<Model> models(AIProvider provider) {
    std::vector<Model> rows;
    for (const Model& model : models()) {
        if (model.provider == provider)
            rows.push_back(model);
    }
    return rows;
}

// Nothing checks these ids against the catalogue, so removing or renaming a row means looking here
// too. A default need not be its provider's first row: `openai` lists gpt-5 first but defaults to
// gpt-5-nano, the third.
std::string defaultModelId(AIProvider provider) {
    switch (provider) {
        case AIProvider::openai:
            return "gpt-5-nano";
        case AIProvider::anthropic:
            return "claude-sonnet-4-6";
        case AIProvider::gemini:
            return "gemini-2.5-flash";
        case AIProvider::groq:
            return "openai/gpt-oss-20b";
        case AIProvider::mistral:
            return "mistral-small-latest";
        case AIProvider::local:
        case AIProvider::appleIntelligence:
            return "";
    }
    return "";
}

}  // namespace dictova::AIEnhanceModelRegistry
