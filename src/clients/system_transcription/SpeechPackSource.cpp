/*
 * Turns the JSON list of language packs into source records and checks the parts that can end up
 * as file system names: the locale and the listed file paths. Reading is all or nothing, since the
 * first bad entry throws and no partial list is returned. The bundled list goes through the same
 * parser and the same checks.
 */
#include "clients/system_transcription/SpeechPackSource.h"

#include <cctype>
#include <optional>

#include "core/json/Json.h"

namespace dictova {
namespace embedded {
std::optional<std::string_view> speechPackFile(std::string_view fileName);
}

namespace {

// Walks the path part by part: "model/am.bin" passes, while "/etc/x", "a/../b" and "a//b" fail.
// This looks at the text alone and does not consult the file system.
bool isConfinedPath(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    // The bound includes size() so that a trailing slash is caught: for "a/" the second round
    // starts at 2 and finds an empty part.
    while (start <= path.size()) {
        // Without a further slash, find gives npos and the minimum makes the part end at the
        // text's end; `start` then becomes size() + 1 and the loop stops.
        const auto end = std::min(path.find('/', start), path.size());
        const auto part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    // A NUL would cut the name short in system calls that take C strings.
    return path.find('\0') == std::string_view::npos;
}

}  // namespace

bool isPlainLanguageTag(std::string_view identifier) {
    if (identifier.empty() || !std::isalpha(static_cast<unsigned char>(identifier.front())))
        return false;
    // Read as unsigned because isalnum is undefined for negative char values, which bytes above
    // 127 can be. "de-DE" passes; "../de" already fails on its first character.
    for (const unsigned char c : identifier) {
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    }
    return true;
}

std::vector<SpeechPackSource> parseSpeechPackList(std::string_view text) {
    const auto document = json::parse(text);
    if (!document.is_object())
        json::typeMismatch("", "an object", document);
    const auto packs = document.find("packs");
    if (packs == document.end())
        throw json::JsonError("packs: missing");
    if (!packs->is_array())
        json::typeMismatch("packs", "an array", *packs);
    std::vector<SpeechPackSource> sources;
    for (std::size_t i = 0; i < packs->size(); ++i) {
        const auto& entry = (*packs)[i];
        const auto path = json::joinPath("packs", i);
        if (!entry.is_object())
            json::typeMismatch(path, "an object", entry);
        SpeechPackSource source;
        const auto locale = entry.find("locale");
        if (locale == entry.end())
            throw json::JsonError(json::joinPath(path, "locale") + ": missing");
        source.locale = Locale(json::read<std::string>(*locale, json::joinPath(path, "locale")));
        if (!isPlainLanguageTag(source.locale.identifier))
            throw json::JsonError(json::joinPath(path, "locale") + ": not a language tag");
        // The fields from here on are optional and stay empty when absent. An entry with neither
        // repository nor package is accepted, but downloadable() is then false.
        if (const auto repository = entry.find("repository"); repository != entry.end())
            source.repository =
                json::read<std::string>(*repository, json::joinPath(path, "repository"));
        if (const auto package = entry.find("systemPackage"); package != entry.end())
            source.systemPackage =
                json::read<std::string>(*package, json::joinPath(path, "systemPackage"));
        if (const auto files = entry.find("files"); files != entry.end()) {
            source.files =
                json::read<std::vector<std::string>>(*files, json::joinPath(path, "files"));
            for (const auto& file : source.files) {
                if (!isConfinedPath(file))
                    throw json::JsonError(json::joinPath(path, "files") + ": \"" + file +
                                          "\" leaves the pack's folder");
            }
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

std::vector<SpeechPackSource> bundledSpeechPacks() {
    const auto text = embedded::speechPackFile("speech-packs.json");
    // No embedded list means no packs, not an error; a list that is present but malformed still
    // throws.
    return text ? parseSpeechPackList(*text) : std::vector<SpeechPackSource>{};
}

}  // namespace dictova
