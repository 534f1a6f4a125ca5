/*
 * Converts the two kinds of word rule to and from JSON objects. Each read and write starts with a
 * shared helper for the common keys and then adds the fields of its own kind.
 */
#include "core/rules/WordRules.h"

namespace dictova::json {

namespace {

// Both kinds of rule open with the row's identity and the switch the user flips in the list.
template <class Rule>
Rule readRuleSwitch(const ObjectReader& reader) {
    Rule rule;
    rule.id = reader.required<Uuid>("id");
    rule.isEnabled = reader.required<bool>("isEnabled");
    return rule;
}

// Returns the writer still open, so that the caller can add its own keys before take().
template <class Rule>
ObjectWriter writeRuleSwitch(const Rule& rule) {
    ObjectWriter writer;
    writer.put("id", rule.id);
    writer.put("isEnabled", rule.isEnabled);
    return writer;
}

}  // namespace

WordRemoval JsonTraits<WordRemoval>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    // The rule type must be named here because the reader argument does not reveal it.
    auto rule = readRuleSwitch<WordRemoval>(reader);
    rule.pattern = reader.required<std::string>("pattern");
    return rule;
}

Json JsonTraits<WordRemoval>::write(const WordRemoval& rule) {
    ObjectWriter writer = writeRuleSwitch(rule);
    writer.put("pattern", rule.pattern);
    return writer.take();
}

WordRemapping JsonTraits<WordRemapping>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    auto rule = readRuleSwitch<WordRemapping>(reader);
    // Stored untrimmed and unchecked: a blank match loads and is skipped when the rules are
    // applied.
    rule.match = reader.required<std::string>("match");
    rule.replacement = reader.required<std::string>("replacement");
    return rule;
}

// The keys must stay equal to those in read, which requires each of them.
Json JsonTraits<WordRemapping>::write(const WordRemapping& rule) {
    ObjectWriter writer = writeRuleSwitch(rule);
    writer.put("match", rule.match);
    writer.put("replacement", rule.replacement);
    return writer.take();
}

}  // namespace dictova::json
