// The rules that keep "modelBootstrapState" in line with the settings: the recommendation by
// language, the display name of a model, and the synchronisation itself.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/catalog/CloudTranscriptionVendor.h"
#include "core/catalog/ModelPatternMatcher.h"
#include "core/common/InterfaceText.h"
#include "core/records/ParakeetModel.h"
#include "core/records/Qwen3Model.h"
#include "features/settings/model_download/ModelDownloadFeature.h"

namespace dictova {
namespace {

constexpr std::string_view systemIdentifier = "system-asr";
constexpr std::string_view systemDisplayName = "Apple Speech";
constexpr std::string_view systemMissingLanguage =
    interfaceText("Select a language in Settings → System");

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// instead of failing: "e" does not start with "en".
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string lowercased(std::string text) {
    // The parameter is unsigned char because std::tolower has undefined behaviour for negative
    // values other than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Upper case first letter, lower case rest, for every blank-separated word. Bytes outside
// ASCII (model names have none) are kept as they are.
std::string capitalisedWords(std::string text) {
    bool wordStart = true;
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        // A digit also uses up the word start, so "3B" becomes "3b".
        if (byte < 0x80) {
            c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        }
        wordStart = false;
    }
    return text;
}

// A raw value that names no known vendor still gets a readable label.
std::string vendorDisplayName(const std::string& raw) {
    if (auto vendor = CloudTranscriptionVendors::fromRawValue(raw)) {
        return std::string(CloudTranscriptionVendors::displayName(*vendor));
    }
    return "Cloud";
}

}  // namespace

// Compares prefixes so that region and script suffixes do not matter: "zh-Hans" gives the Qwen3
// lite model, "en-GB" the English Parakeet model, and "de" falls through to the multilingual one.
std::string ModelDownloadFeature::languageRecommendation(
    const std::optional<std::string>& outputLanguage, const std::string& systemLanguageCode) {
    std::string code = outputLanguage ? lowercased(*outputLanguage) : std::string();
    // An empty output language counts as unset. The system code is used as given, without
    // lowercasing, so the tests below rely on it being in lower case already.
    if (code.empty()) {
        code = systemLanguageCode.empty() ? "en" : systemLanguageCode;
    }
    for (std::string_view prefix : {"zh", "ja", "ko", "yue"}) {
        if (startsWith(code, prefix)) {
            return std::string(rawValue(Qwen3Model::lite));
        }
    }
    if (startsWith(code, "en")) {
        return std::string(rawValue(ParakeetModel::englishV2));
    }
    return std::string(rawValue(ParakeetModel::multilingualV3));
}

std::string ModelDownloadFeature::displayName(const std::string& modelName,
                                              const std::vector<CuratedModelInfo>& curatedModels) {
    // Row names may be patterns, so the first match in list order decides when several rows fit.
    for (const auto& row : curatedModels) {
        if (ModelPatternMatcher::matches(row.internalName, modelName)) {
            return row.displayName;
        }
    }
    // Without a matching row the name itself is made readable: "whisper-large_v3" becomes "whisper
    // large v3" and then "Whisper Large V3".
    std::string text = modelName;
    std::replace(text.begin(), text.end(), '-', ' ');
    std::replace(text.begin(), text.end(), '_', ' ');
    return capitalisedWords(std::move(text));
}

// Works from one copy of the settings, so the mode and the model names used below belong together.
// Each branch computes its values before withLock, which leaves only assignments inside the locked
// part.
void ModelDownloadFeature::syncModelBootstrapState(const State& state) {
    const DictovaSettings settings = state.dictovaSettings.get();
    if (settings.transcriptionMode == "cloud") {
        const std::string vendor = vendorDisplayName(settings.cloudTranscriptionVendor);
        state.modelBootstrapState.withLock([&](ModelBootstrapState& bootstrap) {
            // Cloud mode has no model to download, so it counts as ready at once and any earlier
            // error is cleared.
            bootstrap.isModelReady = true;
            bootstrap.modelIdentifier = settings.cloudTranscriptionModel;
            bootstrap.modelDisplayName = vendor;
            bootstrap.lastError.reset();
            bootstrap.progress = 1.0;
        });
        return;
    }
    if (settings.transcriptionMode == "system") {
        // The system recogniser is ready only with a language chosen; an absent and an empty
        // locale are treated alike.
        const bool ready = settings.systemTranscriptionLocale.has_value() &&
                           !settings.systemTranscriptionLocale->empty();
        state.modelBootstrapState.withLock([&](ModelBootstrapState& bootstrap) {
            bootstrap.modelIdentifier = std::string(systemIdentifier);
            bootstrap.modelDisplayName = std::string(systemDisplayName);
            bootstrap.isModelReady = ready;
            if (ready) {
                bootstrap.lastError.reset();
                bootstrap.progress = 1.0;
            } else {
                // Only the error is set here; progress keeps the value it had.
                bootstrap.lastError = std::string(systemMissingLanguage);
            }
        });
        return;
    }
    // Any mode other than "cloud" and "system" is handled as a local model.
    const std::string& name = settings.selectedModel;
    // With no model selected, the shared state stays exactly as it was.
    if (name.empty()) {
        return;
    }
    const std::string display = displayName(name, state.curatedModels);
    const bool ready = state.isSelectedModelDownloaded();
    state.modelBootstrapState.withLock([&](ModelBootstrapState& bootstrap) {
        bootstrap.modelIdentifier = name;
        bootstrap.modelDisplayName = display;
        bootstrap.isModelReady = ready;
        // While the model is not ready, lastError and progress are left alone, so a sync does not
        // wipe values stored there earlier.
        if (ready) {
            bootstrap.lastError.reset();
            bootstrap.progress = 1.0;
        }
    });
}

}  // namespace dictova
