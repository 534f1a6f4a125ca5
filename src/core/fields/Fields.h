// A record or an action declares its fields once, in order:
//
//     struct Transcript {
//         Uuid id;
//         std::string text;
//         ...
//         static constexpr auto fields() {
//             return std::tuple{field("id", &Transcript::id),
//                               field("text", &Transcript::text, FieldPrivacy::privateValue)};
//         }
//     };
//
// That one list is what the JSON readers and writers go through (json::JsonTraits), what
// describe() prints and what a TestStore compares field by field.
#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace dictova {

// How far a field's value may travel. Plain values print anywhere. Private values (dictated
// text, paths) print in test failures, in logs only while private logging is on. Secret values
// (API keys, key inputs) never print: "<secret>" stands in their place.
enum class FieldPrivacy { plain, privateValue, secret };

template <class Owner, class T>
struct Field {
    using Type = T;
    std::string_view name;
    T Owner::*member;
    FieldPrivacy privacy = FieldPrivacy::plain;

    const T& of(const Owner& owner) const { return owner.*member; }
    T& of(Owner& owner) const { return owner.*member; }
};

template <class Owner, class T>
constexpr Field<Owner, T> field(std::string_view name, T Owner::*member,
                                FieldPrivacy privacy = FieldPrivacy::plain) {
    return {name, member, privacy};
}

template <class T>
concept HasFields = requires {
    T::fields();
};

// Calls `visit` with each field of T, in declaration order.
template <HasFields T, class Visit>
constexpr void forEachField(Visit&& visit) {
    std::apply([&](const auto&... fields) { (visit(fields), ...); }, T::fields());
}

}  // namespace dictova
