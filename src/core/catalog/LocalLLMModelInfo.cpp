/*
 * Works out where a local language model lives on disk and where it is downloaded from, and
 * converts its catalogue entry to and from JSON. The paths build on each other: models folder,
 * then a folder named by the model's identity, then the model file and the manifest inside it.
 * Reading an entry checks the two names that become path components, and the download address is
 * checked as a whole once it is assembled.
 */
#include "core/catalog/LocalLLMModelInfo.h"

#include <cctype>
#include <exception>

#include "core/files/AppFiles.h"

namespace dictova {

namespace {

bool isHexDigit(char c) {
    // The cast matters: the <cctype> functions are undefined for negative values, which a plain
    // char above 0x7F can have.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// RFC 3986 characters only, with well-formed percent escapes and a scheme: the text a URL parser
// accepts without escaping anything.
bool isValidURL(std::string_view text) {
    // The text before the first colon is the scheme: it must not be empty, must begin with a
    // letter and may go on with letters, digits, "+", "-" or ".".
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two hex digits must follow the percent sign, so "%2F" passes, while "%2" at the end
            // of the text and "%zz" are refused.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            // Steps over the two digits; the loop's own increment passes the last of them.
            i += 2;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // The ASCII test comes first because isalnum depends on the C locale and might accept
        // bytes above 0x7F.
        if (byte < 0x80 && (std::isalnum(byte) || kAllowed.find(c) != std::string_view::npos)) {
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path LocalLLMModelInfo::modelsDirectory() {
    try {
        return AppFiles::applicationSupportDirectory() / "llm-models";
    } catch (const std::exception&) {
        // No application folder can be made: the models go where the documents go then.
        return AppFiles::userDocumentsDirectory() / "com.dictova.macos" / "llm-models";
    }
}

std::filesystem::path LocalLLMModelInfo::modelDirectory() const {
    // With std::filesystem, an absolute right-hand side would replace the left one. JSON reading
    // refuses a slash in `modelId`, which keeps the folder directly below the models folder.
    return modelsDirectory() / modelId;
}

std::filesystem::path LocalLLMModelInfo::modelFileURL() const {
    return modelDirectory() / filename;
}

std::filesystem::path LocalLLMModelInfo::manifestURL() const {
    return modelDirectory() / "manifest.json";
}

std::optional<std::string> LocalLLMModelInfo::downloadURL(std::string_view hubBase) const {
    // Plain concatenation adds no separator, so `hubBase` has to end with a slash, as the default
    // does. A repository name containing a space makes the finished text invalid and gives no
    // address.
    std::string url(hubBase);
    url += repo;
    url += "/resolve/main/";
    url += filename;
    url += "?download=true";
    if (!isValidURL(url))
        return std::nullopt;
    return url;
}

namespace json {

namespace {
// The model's folder and file are written and deleted by these names, so each must stay one plain
// entry inside the models folder.
std::string plainFileName(const ObjectReader& reader, std::string_view key) {
    std::string name = reader.required<std::string>(key);
    // The explicit length 2 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it. Refusing the slash also rules out names such as "../x".
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        throw JsonError(reader.pathOf(key) + ": \"" + name + "\" is not a plain file name");
    }
    return name;
}
}  // namespace

LocalLLMModelInfo JsonTraits<LocalLLMModelInfo>::read(const Json& value, const std::string& path) {
    // `healthStatus` is not touched here, so an entry fresh from JSON reports "not downloaded"
    // until someone sets it from the disk.
    ObjectReader reader(value, path);
    LocalLLMModelInfo info;
    info.displayName = reader.required<std::string>("displayName");
    info.modelId = plainFileName(reader, "modelId");
    info.parameters = reader.required<std::string>("parameters");
    info.quantization = reader.required<std::string>("quantization");
    info.storageSize = reader.required<std::string>("storageSize");
    info.storageSizeBytes = reader.required<int64_t>("storageSizeBytes");
    info.recommendedRAMGB = reader.required<double>("recommendedRAMGB");
    info.contextLength = reader.required<int>("contextLength");
    info.supportedLanguages = reader.required<std::string>("supportedLanguages");
    info.repo = reader.required<std::string>("repo");
    info.filename = plainFileName(reader, "filename");
    info.subtitle = reader.optional<std::string>("subtitle");
    return info;
}

Json JsonTraits<LocalLLMModelInfo>::write(const LocalLLMModelInfo& info) {
    // The keys must stay the same as those in read(), or a written entry could not be read back.
    ObjectWriter writer;
    writer.put("displayName", info.displayName);
    writer.put("modelId", info.modelId);
    writer.put("parameters", info.parameters);
    writer.put("quantization", info.quantization);
    writer.put("storageSize", info.storageSize);
    writer.put("storageSizeBytes", info.storageSizeBytes);
    writer.put("recommendedRAMGB", info.recommendedRAMGB);
    writer.put("contextLength", info.contextLength);
    writer.put("supportedLanguages", info.supportedLanguages);
    writer.put("repo", info.repo);
    writer.put("filename", info.filename);
    writer.putIfPresent("subtitle", info.subtitle);
    return writer.take();
}

}  // namespace json
}  // namespace dictova
