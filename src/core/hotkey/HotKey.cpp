/*
 * Builds the label of a key chord and converts chords and their modifiers to and from JSON. HotKey
 * and KeyboardCommand have the same two fields, so one pair of templates gives both the same JSON
 * form. Reading works from the outside in: the chord reader asks for its modifiers, whose reader
 * in turn asks for a list of single modifiers.
 */
#include "core/hotkey/HotKey.h"

namespace dictova {

const KeyboardCommand KeyboardCommand::returnKey{Key::return_, {}};
const KeyboardCommand KeyboardCommand::commandReturn{Key::return_, {Modifier::command}};
const KeyboardCommand KeyboardCommand::shiftReturn{Key::return_, {Modifier::shift}};

// Without a key the label is the modifier symbols alone; with neither it is empty.
std::string hotKeyDisplayString(const std::optional<Key>& key, const Modifiers& modifiers) {
    std::string label;
    for (const auto& modifier : modifiers.displayList()) {
        label += symbol(modifier.kind);
    }
    if (key) {
        label += keyDisplayName(*key);
    }
    return label;
}

}  // namespace dictova

namespace dictova::json {
namespace {

// Only "key" may be absent, which gives a modifier-only chord. "modifiers" is required even when
// its list is empty.
template <class Chord>
Chord readChord(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    Chord chord;
    chord.key = reader.optional<Key>("key");
    chord.modifiers = reader.required<Modifiers>("modifiers");
    return chord;
}

template <class Chord>
Json writeChord(const Chord& chord) {
    ObjectWriter writer;
    writer.putIfPresent("key", chord.key);
    writer.put("modifiers", chord.modifiers);
    return writer.take();
}

}  // namespace

Modifier JsonTraits<Modifier>::read(const Json& value, const std::string& path) {
    // The bare name "control" becomes that kind with side "either", as does an object without
    // "side". Writing uses the object form in both cases, so the short form does not survive a
    // round trip.
    if (value.is_string()) {
        return Modifier{JsonTraits<Modifier::Kind>::read(value, path), Modifier::Side::either};
    }
    if (!value.is_object()) {
        typeMismatch(path, "a modifier object or kind name", value);
    }
    ObjectReader reader(value, path);
    Modifier modifier;
    modifier.kind = reader.required<Modifier::Kind>("kind");
    modifier.side = reader.optional<Modifier::Side>("side").value_or(Modifier::Side::either);
    return modifier;
}

Json JsonTraits<Modifier>::write(const Modifier& value) {
    ObjectWriter writer;
    writer.put("kind", value.kind);
    writer.put("side", value.side);
    return writer.take();
}

Modifiers JsonTraits<Modifiers>::read(const Json& value, const std::string& path) {
    ObjectReader reader(value, path);
    return Modifiers(reader.required<std::vector<Modifier>>("modifiers"));
}

Json JsonTraits<Modifiers>::write(const Modifiers& value) {
    ObjectWriter writer;
    // Writing the sorted list makes the output independent of the order in which the modifiers
    // were added.
    writer.put("modifiers", value.sorted());
    return writer.take();
}

HotKey JsonTraits<HotKey>::read(const Json& value, const std::string& path) {
    return readChord<HotKey>(value, path);
}

Json JsonTraits<HotKey>::write(const HotKey& value) {
    return writeChord(value);
}

KeyboardCommand JsonTraits<KeyboardCommand>::read(const Json& value, const std::string& path) {
    return readChord<KeyboardCommand>(value, path);
}

Json JsonTraits<KeyboardCommand>::write(const KeyboardCommand& value) {
    return writeChord(value);
}

}  // namespace dictova::json
