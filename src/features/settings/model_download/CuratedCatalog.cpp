/*
 * Turns the JSON text of the model catalogue into rows, using exceptions for errors on the inside
 * and an empty list on the outside. loadCuratedModels finds and reads the file, decode parses it,
 * and readRow builds one row through the two field helpers. A JSON path travels down with each
 * call so that an error names the spot it came from.
 */
#include "features/settings/model_download/CuratedCatalog.h"

#include <optional>
#include <set>
#include <string>

#include "core/files/Resources.h"
#include "core/json/Json.h"

namespace dictova::CuratedCatalog {
namespace {

using json::Json;

// A key that is absent or null leaves an optional field absent; any other type is an error.
template <class T>
std::optional<T> optionalField(const Json& row, const char* key, const std::string& path) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) {
        return std::nullopt;
    }
    return json::read<T>(*found, json::joinPath(path, key));
}

// Unlike in optionalField, a null counts as present here and is handed on to json::read.
template <class T>
T requiredField(const Json& row, const char* key, const std::string& path) {
    const auto found = row.find(key);
    if (found == row.end()) {
        throw json::JsonError(json::joinPath(path, key) + ": missing");
    }
    return json::read<T>(*found, json::joinPath(path, key));
}

CuratedModelInfo readRow(const Json& row, const std::string& path) {
    if (!row.is_object()) {
        json::typeMismatch(path, "an object", row);
    }
    // healthStatus is not read from the row, so it keeps its default of notDownloaded.
    CuratedModelInfo info;
    info.displayName = requiredField<std::string>(row, "displayName", path);
    info.internalName = requiredField<std::string>(row, "internalName", path);
    info.size = requiredField<std::string>(row, "size", path);
    info.accuracyStars = requiredField<int>(row, "accuracyStars", path);
    info.speedStars = requiredField<int>(row, "speedStars", path);
    info.storageSize = requiredField<std::string>(row, "storageSize", path);
    info.subtitle = optionalField<std::string>(row, "subtitle", path);
    info.supportedLanguages =
        optionalField<std::vector<std::string>>(row, "supportedLanguages", path);
    info.repo = optionalField<std::string>(row, "repo", path);
    return info;
}

}  // namespace

std::vector<CuratedModelInfo> decode(std::string_view text) {
    // An exception from any row leaves the loop and lands in the catch below, which discards the
    // rows collected so far.
    try {
        const Json document = json::parse(text);
        if (!document.is_array()) {
            return {};
        }
        std::vector<CuratedModelInfo> rows;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < document.size(); ++i) {
            CuratedModelInfo row = readRow(document[i], json::joinPath("", i));
            // The second member is false when the name is already in the set, so the first row
            // wins: names a, b, a give rows a, b.
            if (seen.insert(row.internalName).second) {
                rows.push_back(std::move(row));
            }
        }
        return rows;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<CuratedModelInfo> loadCuratedModels() {
    auto file = Resources::pathForResource("models", "json");
    if (!file) {
        file = Resources::pathForResource("models", "json", "Data");
    }
    if (!file) {
        return {};
    }
    const auto text = Resources::readFile(*file);
    return text ? decode(*text) : std::vector<CuratedModelInfo>{};
}

}  // namespace dictova::CuratedCatalog
