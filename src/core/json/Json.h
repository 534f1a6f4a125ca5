#pragma once

// Strict JSON reading and writing for every document the program stores.
//
// nlohmann's own conversions are lenient (a bool reads as a number, 3.7 reads
// as the integer 3), which would let a damaged document slip through as wrong
// data. Everything here checks the JSON type first and reports the path of the
// offending value, e.g. "history[2].duration: expected a number, got a string".

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fields/Fields.h"
#include "core/values/Date.h"
#include "core/values/FileUrl.h"
#include "core/values/Uuid.h"

namespace dictova::json {

using Json = nlohmann::ordered_json;

class JsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses a whole document; malformed text throws JsonError.
Json parse(std::string_view text);

// Compact output, keys in insertion order. A NaN or infinite number anywhere in
// the value throws JsonError instead of being written as null.
std::string dump(const Json& value);

// "a number", "a string", ... for error messages.
std::string_view kindName(const Json& value);

// Throws JsonError("<path>: expected <what>, got <kind>").
[[noreturn]] void typeMismatch(const std::string& path, std::string_view expected, const Json& got);

// "history" + 2 -> "history[2]", "" + "id" -> "id", "a" + "id" -> "a.id".
std::string joinPath(const std::string& parent, std::string_view key);
std::string joinPath(const std::string& parent, std::size_t index);

template <class T>
struct JsonTraits;

template <class T>
T read(const Json& value, const std::string& path = "") {
    return JsonTraits<T>::read(value, path);
}

template <class T>
Json write(const T& value) {
    return JsonTraits<T>::write(value);
}

// Parses a document as parse() does, except that the elements of the array under the root
// object's `key` are handed to `element` one by one as each is complete, instead of being kept:
// that array is empty in the tree returned. `restart` is called each time the root's `key`
// comes: a repeated key replaces the earlier value, as it does in parse().
Json parseStreamingArray(std::string_view text, std::string_view key,
                         const std::function<void(Json& element)>& element,
                         const std::function<void()>& restart);

// About how many objects the array under the root object's `key` holds, from a quick look at
// the text that does not check it: a size to reserve, no more.
std::size_t countArrayObjects(std::string_view text, std::string_view key);

// A stored document's text: an empty text is a document never written and reads as
// the record's default value; anything else must be one whole, valid document.
template <class T>
T readDocument(std::string_view text) {
    return text.empty() ? T{} : read<T>(parse(text));
}

template <class T>
std::string writeDocument(const T& value) {
    return dump(write(value));
}

// Writes one document as text while it goes, for documents too large to build in memory
// first (a history of a hundred thousand dictations). The text is byte for byte what
// writeDocument gives for the same value: every value is written as its JsonTraits write it, and
// only the record of a JSON object array is walked here instead of being made a Json tree.
class DocumentWriter {
  public:
    // Takes the text whole, with take().
    DocumentWriter();
    // Hands the text to `sink` in pieces of about `pieceBytes` as it is written; finish() hands
    // over the rest. A document is then never held whole.
    DocumentWriter(std::function<void(std::string_view)> sink, std::size_t pieceBytes);
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    void beginObject() { text_.push_back('{'); first_ = true; }
    void endObject() { text_.push_back('}'); first_ = false; }
    void beginArray() { text_.push_back('['); first_ = true; }
    void endArray() { text_.push_back(']'); first_ = false; }
    // A member's key; `key` is a field name, plain ASCII without quotes or backslashes.
    void key(std::string_view key);

    // Where a value is, for an error message: "history[2].duration".
    struct MemberPath {
        const std::string& array;
        std::size_t index;
        std::string_view name;
        std::string text() const;
    };

    // Element `index` of the array at `arrayPath`, a record: each field of `record` as the
    // generic record traits would write it, optional fields left out when empty. A record with
    // a value that cannot be written leaves the text as it was and throws JsonError, so the
    // caller may go on without it.
    template <HasFields T>
    void record(const T& record, const std::string& arrayPath, std::size_t index) {
        const std::size_t start = text_.size();
        const bool wasFirst = first_;
        try {
            separate();
            beginObject();
            forEachField<T>([&](const auto& field) {
                using V = typename std::decay_t<decltype(field)>::Type;
                if constexpr (IsOptionalValue<V>::value) {
                    if (const auto& member = field.of(record)) {
                        key(field.name);
                        member_(*member, MemberPath{arrayPath, index, field.name});
                    }
                } else {
                    key(field.name);
                    member_(field.of(record), MemberPath{arrayPath, index, field.name});
                }
            });
            endObject();
        } catch (...) {
            // Pieces go to the sink only between records, so the record's start is still here.
            text_.resize(start);
            first_ = wasFirst;
            throw;
        }
        if (sink_ && text_.size() >= pieceBytes_) {
            handOver();
        }
    }
    // A whole value; a NaN or infinite number in it throws JsonError naming where it is.
    void value(const Json& value, const MemberPath& where);

    // Text and the other values a record is mostly made of are written without a Json value in
    // between.
    void string(std::string_view text);
    void number(double number, const MemberPath& where);
    void boolean(bool value);
    void uuid(const Uuid& id);
    void fileLocation(const std::filesystem::path& path);
    // Room for about `bytes` more, so a long document is not copied as it grows.
    void reserve(std::size_t bytes) { text_.reserve(text_.size() + bytes); }

    // The whole text (a writer without a sink).
    std::string take();
    // Hands what is left to the sink.
    void finish();

  private:
    template <class V>
    void member_(const V& member, const MemberPath& where) {
        if constexpr (std::is_same_v<V, std::string>) {
            string(member);
        } else if constexpr (std::is_same_v<V, double>) {
            number(member, where);
        } else if constexpr (std::is_same_v<V, Date>) {
            number(member.secondsSinceReferenceDate, where);
        } else if constexpr (std::is_same_v<V, bool>) {
            boolean(member);
        } else if constexpr (std::is_same_v<V, Uuid>) {
            uuid(member);
        } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
            fileLocation(member);
        } else {
            value(JsonTraits<V>::write(member), where);
        }
    }

    template <class X>
    struct IsOptionalValue : std::false_type {};
    template <class X>
    struct IsOptionalValue<std::optional<X>> : std::true_type {};

    void separate() {
        if (!first_) {
            text_.push_back(',');
        }
        first_ = false;
    }

    void handOver();

    std::string text_;
    bool first_ = true;
    std::function<void(std::string_view)> sink_;
    std::size_t pieceBytes_ = 0;
    struct Serializer;
    std::unique_ptr<Serializer> serializer_;
};

template <>
struct JsonTraits<bool> {
    static bool read(const Json& value, const std::string& path) {
        if (!value.is_boolean())
            typeMismatch(path, "a boolean", value);
        return value.get<bool>();
    }
    static Json write(bool value) { return value; }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonTraits<T> {
    static T read(const Json& value, const std::string& path) {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned()) {
                const auto v = value.get<std::uint64_t>();
                if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                    return static_cast<T>(v);
                }
            } else {
                const auto v = value.get<std::int64_t>();
                if (std::in_range<T>(v))
                    return static_cast<T>(v);
            }
            throw JsonError(path + ": integer out of range");
        }
        if (value.is_number_float()) {
            // A whole number written with a fraction (3.0) is still that integer;
            // 3.5 is not, and is never truncated.
            // The upper bound is exclusive: the maximum of a 64-bit type rounds up to
            // 2^63 (2^64) as a double, which no longer fits.
            const double v = value.get<double>();
            const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
            if (std::isfinite(v) && std::trunc(v) == v &&
                v >= static_cast<double>(std::numeric_limits<T>::min()) && v < limit) {
                return static_cast<T>(v);
            }
        }
        typeMismatch(path, "an integer", value);
    }
    static Json write(T value) { return value; }
};

template <std::floating_point T>
struct JsonTraits<T> {
    static T read(const Json& value, const std::string& path) {
        if (!value.is_number())
            typeMismatch(path, "a number", value);
        return value.get<T>();
    }
    static Json write(T value) { return value; }  // non-finite values are refused by dump()
};

template <>
struct JsonTraits<std::string> {
    static std::string read(const Json& value, const std::string& path) {
        if (!value.is_string())
            typeMismatch(path, "a string", value);
        return value.get<std::string>();
    }
    static Json write(const std::string& value) { return value; }
};

template <>
struct JsonTraits<Date> {
    static Date read(const Json& value, const std::string& path) {
        if (!value.is_number())
            typeMismatch(path, "a date (seconds since 2001)", value);
        return Date{value.get<double>()};
    }
    static Json write(const Date& value) { return value.secondsSinceReferenceDate; }
};

template <>
struct JsonTraits<Uuid> {
    static Uuid read(const Json& value, const std::string& path);
    static Json write(const Uuid& value) { return value.string(); }
};

// File locations are stored as absolute file URLs. A relative or empty path has no
// such form: writing it fails, as a NaN does, rather than storing a document that
// can no longer be read back.
template <>
struct JsonTraits<std::filesystem::path> {
    static std::filesystem::path read(const Json& value, const std::string& path);
    static Json write(const std::filesystem::path& value);
};

template <class T>
struct JsonTraits<std::vector<T>> {
    static std::vector<T> read(const Json& value, const std::string& path) {
        if (!value.is_array())
            typeMismatch(path, "an array", value);
        std::vector<T> out;
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            out.push_back(JsonTraits<T>::read(value[i], joinPath(path, i)));
        }
        return out;
    }
    static Json write(const std::vector<T>& values) {
        Json out = Json::array();
        for (const auto& v : values)
            out.push_back(JsonTraits<T>::write(v));
        return out;
    }
};

// Dictionaries keyed by strings are JSON objects.
template <class T>
struct JsonTraits<std::map<std::string, T>> {
    static std::map<std::string, T> read(const Json& value, const std::string& path) {
        if (!value.is_object())
            typeMismatch(path, "an object", value);
        std::map<std::string, T> out;
        for (const auto& [key, item] : value.items()) {
            out.emplace(key, JsonTraits<T>::read(item, joinPath(path, key)));
        }
        return out;
    }
    static Json write(const std::map<std::string, T>& values) {
        Json out = Json::object();
        for (const auto& [key, v] : values)
            out[key] = JsonTraits<T>::write(v);
        return out;
    }
};

// null reads as empty; an empty optional writes null (records leave such keys
// out instead, through ObjectWriter::putIfPresent).
template <class T>
struct JsonTraits<std::optional<T>> {
    static std::optional<T> read(const Json& value, const std::string& path) {
        if (value.is_null())
            return std::nullopt;
        return JsonTraits<T>::read(value, path);
    }
    static Json write(const std::optional<T>& value) {
        return value ? JsonTraits<T>::write(*value) : Json(nullptr);
    }
};

// Enumerations with string raw values: give the enum
//   std::string_view rawValue(E);
//   std::optional<E> fromRawValue(std::type_identity<E>, std::string_view);
// next to it (found by argument-dependent lookup). A string that names no
// case fails the read; matching is exact, letter case included.
template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e, std::string_view s) {
    { rawValue(e) } -> std::convertible_to<std::string_view>;
    { fromRawValue(std::type_identity<E>{}, s) } -> std::same_as<std::optional<E>>;
};

template <RawValueEnum E>
struct JsonTraits<E> {
    static E read(const Json& value, const std::string& path) {
        if (!value.is_string())
            typeMismatch(path, "a string", value);
        const auto& text = value.get_ref<const std::string&>();
        if (auto e = fromRawValue(std::type_identity<E>{}, text))
            return *e;
        throw JsonError(path + ": unknown value \"" + text + "\"");
    }
    static Json write(E value) { return std::string(rawValue(value)); }
};

// Reads the members of one JSON object with the rules above.
class ObjectReader {
  public:
    explicit ObjectReader(const Json& object, std::string path = "");

    bool has(std::string_view key) const { return find(key) != nullptr; }
    const Json* find(std::string_view key) const;
    std::string pathOf(std::string_view key) const { return joinPath(path_, key); }
    const std::string& path() const { return path_; }

    // Missing key, null or a value of the wrong type: JsonError.
    template <class T>
    T required(std::string_view key) const {
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) {
            throw JsonError(pathOf(key) + ": required value is missing");
        }
        return JsonTraits<T>::read(*value, pathOf(key));
    }

    // Absent or null: nothing. Present with the wrong type: JsonError.
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        const Json* value = find(key);
        if (value == nullptr || value->is_null())
            return std::nullopt;
        return JsonTraits<T>::read(*value, pathOf(key));
    }

    // Keeps `target` (a default) when the key is absent or null.
    template <class T>
    void readIfPresent(std::string_view key, T& target) const {
        if (auto value = optional<T>(key))
            target = std::move(*value);
    }

  private:
    const Json& object_;
    std::string path_;
};

// Builds a JSON object in the order fields are put.
class ObjectWriter {
  public:
    template <class T>
    void put(std::string_view key, const T& value) {
        object_[std::string(key)] = JsonTraits<T>::write(value);
    }
    void putJson(std::string_view key, Json value) { object_[std::string(key)] = std::move(value); }

    // Optional fields are left out when empty; null is never written.
    template <class T>
    void putIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value)
            put(key, *value);
    }

    Json take() { return std::move(object_); }

  private:
    Json object_ = Json::object();
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// Records that declare their fields (core/fields/Fields.h) are JSON objects with one key per
// field, in declaration order: a plain field is required, an optional one may be absent or
// null and is left out when empty.
template <HasFields T>
struct JsonTraits<T> {
    static T read(const Json& value, const std::string& path) {
        ObjectReader reader(value, path);
        T record;
        forEachField<T>([&](const auto& field) {
            using V = typename std::decay_t<decltype(field)>::Type;
            if constexpr (detail::IsOptional<V>::value) {
                field.of(record) = reader.optional<typename V::value_type>(field.name);
            } else {
                field.of(record) = reader.required<V>(field.name);
            }
        });
        return record;
    }
    static Json write(const T& record) {
        ObjectWriter writer;
        forEachField<T>([&](const auto& field) {
            using V = typename std::decay_t<decltype(field)>::Type;
            if constexpr (detail::IsOptional<V>::value) {
                writer.putIfPresent(field.name, field.of(record));
            } else {
                writer.put(field.name, field.of(record));
            }
        });
        return writer.take();
    }
};

// Reads a document whose root is an object with the array `key` of E in it, giving the same
// values and the same errors as read<T> gives for a record T whose one field is that array,
// without the document's Json tree: each element is read as soon as it is parsed. The first
// element that cannot be read decides the error, reported once the whole text is known to be
// JSON and the array is known to be there, as read<T> reports it. `leastElementBytes` is
// the size of the smallest element text that can be read, to bound the room reserved.
template <class E>
std::vector<E> readArrayDocument(std::string_view text, std::string_view key,
                                 std::size_t leastElementBytes) {
    const std::string path = joinPath("", key);
    std::vector<E> out;
    // Room for the elements there are and a few more: an array that grows (a history, by its
    // newest entry) then moves within its room rather than to a new one twice its size.
    const std::size_t count = std::min(countArrayObjects(text, key),
                                       text.size() / std::max<std::size_t>(leastElementBytes, 1));
    out.reserve(count + count / 32 + 16);
    std::optional<JsonError> failure;
    std::size_t index = 0;
    const std::function<void(Json&)> element = [&](Json& value) {
        if (!failure) {
            try {
                out.push_back(JsonTraits<E>::read(value, joinPath(path, index)));
            } catch (const JsonError& error) {
                failure = error;
                out = std::vector<E>();
            }
        }
        ++index;
    };
    const std::function<void()> restart = [&] {
        out.clear();
        failure.reset();
        index = 0;
    };
    const Json root = parseStreamingArray(text, key, element, restart);
    const Json* array = ObjectReader(root).find(key);
    if (array == nullptr || array->is_null()) {
        throw JsonError(path + ": required value is missing");
    }
    if (!array->is_array()) {
        typeMismatch(path, "an array", *array);
    }
    if (failure) {
        throw *failure;
    }
    // Room reserved past what the array turned out to hold is given back.
    if (out.capacity() - out.size() > out.size() / 8 + 16) {
        out.shrink_to_fit();
    }
    return out;
}

}  // namespace dictova::json
