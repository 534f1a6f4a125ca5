/*
 * Builds the model list in two passes: the first turns the bundled JSON into rows, the second
 * looks at the disk and sets their health status. File names are checked on the raw JSON, before a
 * row becomes a model whose paths are built from them. A row refused by that check is skipped
 * alone, while a row that fails to read empties the whole list.
 */
#include "features/settings/LocalLLMCatalog.h"

#include <filesystem>
#include <string>

#include "core/files/Resources.h"
#include "core/json/Json.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

bool isPlainFileName(const json::Json& value) {
    if (!value.is_string()) {
        return true;  // the row reader reports the wrong type and fails the catalogue
    }
    const auto& name = value.get_ref<const std::string&>();
    // The view's explicit length of 2 keeps the NUL byte in the search set; a view of the bare
    // literal would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

bool isLocalLLMModelComplete(const LocalLLMModelInfo& model) {
    // With an error_code, a failed lookup answers false instead of throwing, so an unreachable
    // folder counts as not complete.
    std::error_code error;
    return std::filesystem::exists(model.modelFileURL(), error) &&
           std::filesystem::exists(model.manifestURL(), error);
}

std::vector<LocalLLMModelInfo> loadBundledLocalLLMModels() {
    const auto& log = DictovaLog::settings();
    std::vector<LocalLLMModelInfo> models;
    try {
        const auto text = Resources::readResource("llm-models", "json");
        if (!text) {
            throw json::JsonError("no catalogue");
        }
        const json::Json document = json::parse(*text);
        if (!document.is_array()) {
            throw json::JsonError("not an array");
        }
        for (std::size_t index = 0; index < document.size(); ++index) {
            const auto& row = document[index];
            if (row.is_object()) {
                const auto id = row.find("modelId");
                const auto file = row.find("filename");
                if ((id != row.end() && !isPlainFileName(*id)) ||
                    (file != row.end() && !isPlainFileName(*file))) {
                    log.error(
                        "Skipping local model %s: its id or file name is not a plain "
                        "file name",
                        std::to_string(index));
                    continue;
                }
            }
            // A throw here goes to the catch below, which also drops the rows already read.
            models.push_back(json::read<LocalLLMModelInfo>(row, json::joinPath("", index)));
        }
    } catch (const std::exception&) {
        log.error("Failed to load llm-models.json from bundle");
        return {};
    }

    // A row whose folder does not exist matches neither branch and keeps the status it was read
    // with.
    for (auto& model : models) {
        std::error_code error;
        if (std::filesystem::exists(model.modelFileURL(), error) &&
            std::filesystem::exists(model.manifestURL(), error)) {
            model.healthStatus = LocalLLMHealthStatus::downloaded();
        } else if (std::filesystem::exists(model.modelDirectory(), error)) {
            model.healthStatus =
                LocalLLMHealthStatus::incomplete(std::string(missingModelFileOrManifest));
        }
    }
    return models;
}

}  // namespace dictova
