/*
 * Holds the fixed facts about the cloud speech-to-text vendors and their models, and answers
 * lookups by scanning them. The vendor half converts between enum values and stored names, and
 * derives a key's account name and the language parameter from a vendor. The model half keeps one
 * catalogue, which the per-vendor list, the streaming test and the batch fallback search by vendor
 * or identifier. The default identifiers are written out separately and have to agree with the
 * catalogue's rows.
 */
#include <array>
#include <unordered_map>

#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "core/catalog/CloudTranscriptionVendor.h"
#include <unicode/locid.h>

#include "core/rules/IcuRegex.h"

namespace dictova {

namespace {
// Both the listing of vendors and the parsing of raw values run over this array, so an enumerator
// left out here would be neither listed nor recognised when read back.
constexpr std::array kAllVendors{CloudTranscriptionVendor::openai, CloudTranscriptionVendor::groq,
                                 CloudTranscriptionVendor::mistral,
                                 CloudTranscriptionVendor::elevenlabs};
}  // namespace

std::string_view rawValue(CloudTranscriptionVendor vendor) {
    switch (vendor) {
        case CloudTranscriptionVendor::openai:
            return "openai";
        case CloudTranscriptionVendor::groq:
            return "groq";
        case CloudTranscriptionVendor::mistral:
            return "mistral";
        case CloudTranscriptionVendor::elevenlabs:
            return "elevenlabs";
    }
    // Reached only by a value outside the enumerators, as the switch covers each of them.
    return "openai";
}

std::optional<CloudTranscriptionVendor> fromRawValue(std::type_identity<CloudTranscriptionVendor>,
                                                     std::string_view raw) {
    for (CloudTranscriptionVendor vendor : kAllVendors) {
        if (rawValue(vendor) == raw)
            return vendor;
    }
    return std::nullopt;
}

namespace CloudTranscriptionVendors {

std::span<const CloudTranscriptionVendor> allCases() {
    return kAllVendors;
}

std::optional<CloudTranscriptionVendor> fromRawValue(std::string_view raw) {
    return dictova::fromRawValue(std::type_identity<CloudTranscriptionVendor>{}, raw);
}

std::string_view displayName(CloudTranscriptionVendor vendor) {
    switch (vendor) {
        case CloudTranscriptionVendor::openai:
            return "OpenAI";
        case CloudTranscriptionVendor::groq:
            return "Groq";
        case CloudTranscriptionVendor::mistral:
            return "Mistral";
        case CloudTranscriptionVendor::elevenlabs:
            return "ElevenLabs";
    }
    return "";
}

std::string keychainAccount(CloudTranscriptionVendor vendor) {
    // Built from the raw value, so changing a raw value would also change the account name under
    // which a key is looked up.
    return "dictova_" + std::string(rawValue(vendor)) + "_key";
}

std::optional<std::string> languageCode(CloudTranscriptionVendor vendor,
                                        const std::optional<std::string>& outputLanguage) {
    if (!outputLanguage || outputLanguage->empty())
        return std::nullopt;
    // Converted to UTF-16 so that the cut below counts characters; cutting UTF-8 bytes could split
    // one.
    const icu::UnicodeString language = icuregex::fromUtf8(*outputLanguage);
    // moveIndex32 steps over two code points and stops at the end of the text, so a one-letter
    // language gives just that letter. The substring borrows the buffer of `language`, which must
    // outlive it until lowercasing makes a copy.
    icu::UnicodeString prefix = language.tempSubString(0, language.moveIndex32(0, 2));
    // The root locale keeps the result independent of the user's system: under Turkish rules "ID"
    // would get a dotless i and miss the "id" row below.
    prefix.toLower(icu::Locale::getRoot());
    const std::string code = icuregex::toUtf8(prefix);
    if (vendor != CloudTranscriptionVendor::elevenlabs)
        return code;
    // For "pt-BR" the code is "pt": the other vendors have already been given that, while
    // ElevenLabs gets "por". A code without a row is passed on as its two letters.
    const std::unordered_map<std::string, std::string> iso6393{
        {"zh", "zho"}, {"en", "eng"}, {"ja", "jpn"}, {"ko", "kor"}, {"es", "spa"}, {"fr", "fra"},
        {"de", "deu"}, {"it", "ita"}, {"pt", "por"}, {"ru", "rus"}, {"ar", "ara"}, {"hi", "hin"},
        {"th", "tha"}, {"vi", "vie"}, {"nl", "nld"}, {"pl", "pol"}, {"sv", "swe"}, {"da", "dan"},
        {"no", "nor"}, {"fi", "fin"}, {"tr", "tur"}, {"id", "ind"}, {"ms", "msa"}, {"uk", "ukr"},
        {"cs", "ces"}, {"ro", "ron"}, {"hu", "hun"}, {"el", "ell"}, {"he", "heb"},
    };
    if (auto found = iso6393.find(code); found != iso6393.end())
        return found->second;
    return code;
}

}  // namespace CloudTranscriptionVendors

namespace CloudTranscriptionModelRegistry {

const std::vector<CloudTranscriptionModelInfo>& allModels() {
    using V = CloudTranscriptionVendor;
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference. A realtime row's last field must be the id of a batch row of the same vendor,
    // as "scribe_v2" is for "scribe_v2_realtime".
    static const std::vector<CloudTranscriptionModelInfo> catalogue{
        {"whisper-1", "Whisper v1", V::openai, false, std::nullopt},
        {"gpt-4o-transcribe", "GPT-4o Transcribe", V::openai, false, std::nullopt},
        {"gpt-4o-mini-transcribe", "GPT-4o Mini Transcribe", V::openai, false, std::nullopt},
        {"whisper-large-v3-turbo", "Whisper Large v3 Turbo", V::groq, false, std::nullopt},
        {"voxtral-mini-latest", "Voxtral Mini", V::mistral, false, std::nullopt},
        {"voxtral-mini-transcribe-realtime-2602", "Voxtral Realtime", V::mistral, true,
         "voxtral-mini-latest"},
        {"scribe_v2", "Scribe v2", V::elevenlabs, false, std::nullopt},
        {"scribe_v2_realtime", "Scribe v2 Realtime", V::elevenlabs, true, "scribe_v2"},
    };
    return catalogue;
}

std::vector<CloudTranscriptionModelInfo> models(CloudTranscriptionVendor vendor) {
    std::vector<CloudTranscriptionModelInfo> rows;
    for (const auto& model : allModels()) {
        if (model.vendor == vendor)
            rows.push_back(model);
    }
    return rows;
}

// Each identifier must also be a row of allModels(), or isStreaming() would report false for it.
// The Mistral and ElevenLabs defaults are realtime models, so sending a finished file with them
// calls for batchModelId() first.
std::string defaultModelId(CloudTranscriptionVendor vendor) {
    switch (vendor) {
        case CloudTranscriptionVendor::openai:
            return "gpt-4o-transcribe";
        case CloudTranscriptionVendor::groq:
            return "whisper-large-v3-turbo";
        case CloudTranscriptionVendor::mistral:
            return "voxtral-mini-transcribe-realtime-2602";
        case CloudTranscriptionVendor::elevenlabs:
            return "scribe_v2_realtime";
    }
    return "";
}

bool isStreaming(std::string_view modelId) {
    for (const auto& model : allModels()) {
        if (model.id == modelId)
            return model.isStreaming;
    }
    return false;
}

std::string batchModelId(std::string_view modelId) {
    for (const auto& model : allModels()) {
        // "scribe_v2_realtime" gives "scribe_v2", while "whisper-1", whose row names no batch
        // model, gives itself. Batch rows name none, so applying this twice changes nothing more.
        if (model.id == modelId)
            return model.batchModelId.value_or(std::string(modelId));
    }
    return std::string(modelId);
}

}  // namespace CloudTranscriptionModelRegistry
}  // namespace dictova
