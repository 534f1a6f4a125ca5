// Readable names of values for failure messages.
#pragma once

#include <sstream>
#include <string>
#include <typeinfo>
#include <variant>

namespace dictova {
namespace detail {

// "TimerFeature::Tick" rather than "N7dictova12_GLOBAL__N_112TimerFeature4TickE".
std::string demangledTypeName(const std::type_info& type);

template <class T>
struct IsVariant : std::false_type {};
template <class... A>
struct IsVariant<std::variant<A...>> : std::true_type {};

}  // namespace detail

// A value's own text when it can be streamed; for a variant, the name of the case
// it holds (with the child's action for a case that wraps one); else its type name.
template <class T>
std::string describe(const T& value) {
    if constexpr (requires(std::ostream & out) { out << value; }) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else if constexpr (detail::IsVariant<T>::value) {
        return std::visit([](const auto& alternative) { return describe(alternative); }, value);
    } else if constexpr (requires { value.action; }) {
        // A parent's case that wraps a child's action.
        return detail::demangledTypeName(typeid(T)) + "(" + describe(value.action) + ")";
    } else {
        return detail::demangledTypeName(typeid(T));
    }
}

}  // namespace dictova
