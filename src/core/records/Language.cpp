/*
 * Converts a language row to and from a JSON object in which only the name is required.
 */
#include "core/records/Language.h"

namespace dictova::json {

Language JsonTraits<Language>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    Language language;
    language.code = reader.optional<std::string>("code");
    language.name = reader.required<std::string>("name");
    return language;
}

Json JsonTraits<Language>::write(const Language& language) {
    ObjectWriter writer;
    // A row for automatic detection is written without a code member, not with the "auto" that
    // id() returns.
    writer.putIfPresent("code", language.code);
    writer.put("name", language.name);
    return writer.take();
}

}  // namespace dictova::json
