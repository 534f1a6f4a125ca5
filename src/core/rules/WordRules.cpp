#include "core/rules/WordRules.h"

namespace dictova::json {

WordRemoval JsonTraits<WordRemoval>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    WordRemoval rule;
    rule.id = reader.required<Uuid>("id");
    rule.isEnabled = reader.required<bool>("isEnabled");
    rule.pattern = reader.required<std::string>("pattern");
    return rule;
}

Json JsonTraits<WordRemoval>::write(const WordRemoval& rule) {
    ObjectWriter writer;
    writer.put("id", rule.id);
    writer.put("isEnabled", rule.isEnabled);
    writer.put("pattern", rule.pattern);
    return writer.take();
}

WordRemapping JsonTraits<WordRemapping>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    WordRemapping rule;
    rule.id = reader.required<Uuid>("id");
    rule.isEnabled = reader.required<bool>("isEnabled");
    rule.match = reader.required<std::string>("match");
    rule.replacement = reader.required<std::string>("replacement");
    return rule;
}

Json JsonTraits<WordRemapping>::write(const WordRemapping& rule) {
    ObjectWriter writer;
    writer.put("id", rule.id);
    writer.put("isEnabled", rule.isEnabled);
    writer.put("match", rule.match);
    writer.put("replacement", rule.replacement);
    return writer.take();
}

}  // namespace dictova::json
