// Readable texts of values for failure messages and logs.
//
// A record or action that declares its fields (core/fields/Fields.h) reads as
// "VolumeChanged(volume: 3)"; its private fields read "<private>" unless the process is a test
// or private logging is on, its secret fields always read "<secret>".
#pragma once

#include <concepts>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "core/fields/Fields.h"

namespace dictova {
namespace detail {

// "TimerFeature::Tick" rather than "N7dictova12_GLOBAL__N_112TimerFeature4TickE".
std::string demangledTypeName(const std::type_info& type);

// Private field values print in tests and while private logging is on.
bool revealsPrivateFields();

template <class T>
struct IsVariant : std::false_type {};
template <class... A>
struct IsVariant<std::variant<A...>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

inline constexpr std::string_view secretPlaceholder = "<secret>";
inline constexpr std::string_view privatePlaceholder = "<private>";

}  // namespace detail

template <class T>
std::string describe(const T& value, bool showPrivate);

// The text of one field's value, with its privacy applied.
template <class Owner, class T>
std::string describeField(const Field<Owner, T>& field, const Owner& owner, bool showPrivate) {
    if (field.privacy == FieldPrivacy::secret) {
        return std::string(detail::secretPlaceholder);
    }
    if (field.privacy == FieldPrivacy::privateValue && !showPrivate) {
        return std::string(detail::privatePlaceholder);
    }
    return describe(field.of(owner), showPrivate);
}

// "name: value, name: value" over the declared fields.
template <HasFields T>
std::string describeFields(const T& value, bool showPrivate) {
    std::string text;
    forEachField<T>([&](const auto& field) {
        text += (text.empty() ? "" : ", ") + std::string(field.name) + ": " +
                describeField(field, value, showPrivate);
    });
    return text;
}

// A value's own text: fields for a record that declares them; true/false, numbers, quoted
// strings, nil for an empty optional, [a, b] for a vector; the stream output when it can be
// streamed; for a variant, the case it holds (with the child's action for a case that wraps
// one); else its type name.
template <class T>
std::string describe(const T& value, bool showPrivate) {
    if constexpr (HasFields<T>) {
        return detail::demangledTypeName(typeid(T)) + "(" + describeFields(value, showPrivate) +
               ")";
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "\"" + value + "\"";
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? describe(*value, showPrivate) : "nil";
    } else if constexpr (detail::IsVector<T>::value) {
        std::string text = "[";
        for (const auto& item : value) {
            text += (text.size() > 1 ? ", " : "") + describe(item, showPrivate);
        }
        return text + "]";
    } else if constexpr (requires(std::ostream & out) { out << value; }) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else if constexpr (requires { rawValue(value); }) {
        return std::string(rawValue(value));
    } else if constexpr (requires { value.string(); }) {
        return value.string();
    } else if constexpr (requires { value.secondsSinceReferenceDate; }) {
        return describe(value.secondsSinceReferenceDate, showPrivate);
    } else if constexpr (std::is_enum_v<T>) {
        return detail::demangledTypeName(typeid(T)) + "(" +
               std::to_string(static_cast<long long>(value)) + ")";
    } else if constexpr (detail::IsVariant<T>::value) {
        return std::visit(
            [&](const auto& alternative) { return describe(alternative, showPrivate); }, value);
    } else if constexpr (requires { value.action; }) {
        // A parent's case that wraps a child's action.
        return detail::demangledTypeName(typeid(T)) + "(" + describe(value.action, showPrivate) +
               ")";
    } else {
        return detail::demangledTypeName(typeid(T));
    }
}

// One line per field that differs, "<path>.isRecording: expected true, got false", reaching
// into fields that are records themselves; private values are shown, secret ones are not.
template <HasFields T>
std::vector<std::string> describeDifferences(const std::string& path, const T& expected,
                                             const T& actual) {
    std::vector<std::string> lines;
    forEachField<T>([&](const auto& field) {
        using V = typename std::decay_t<decltype(field)>::Type;
        const std::string name = path + "." + std::string(field.name);
        if constexpr (std::equality_comparable<V>) {
            if (field.of(expected) == field.of(actual)) {
                return;
            }
        }
        if constexpr (HasFields<V>) {
            if (field.privacy == FieldPrivacy::plain) {
                auto inner = describeDifferences(name, field.of(expected), field.of(actual));
                lines.insert(lines.end(), inner.begin(), inner.end());
                return;
            }
        }
        lines.push_back(name + ": expected " + describeField(field, expected, true) + ", got " +
                        describeField(field, actual, true));
    });
    return lines;
}

// As above, private fields shown in tests and while private logging is on.
template <class T>
std::string describe(const T& value) {
    return describe(value, detail::revealsPrivateFields());
}

}  // namespace dictova
