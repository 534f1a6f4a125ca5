/*
 * Turns a value passed to a log call into a small tagged reference that the formatter can read
 * without templates. makeLogArgument picks the kind at compile time: numbers and booleans are
 * stored by value, strings as pointer and length, and other supported types as an address plus a
 * function that knows how to describe them. The formatter first asks for the kind, then reads the
 * matching value or calls describe(). Since text and objects are only pointed to, a LogArgument
 * must not outlive the value it was made from.
 */
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace dictova {

// One value handed to a log call. It only refers to the caller's value, which
// outlives the synchronous formatting, so no string is copied before we know
// whether it will be redacted. Objects are described lazily for the same reason.
class LogArgument {
  public:
    // Tells which union member is active. The formatter also uses it to decide which conversions a
    // value accepts and whether it is private by default.
    enum class Kind : std::uint8_t {
        signedInteger,
        unsignedInteger,
        floating,
        boolean,
        text,
        object
    };
    using Describe = void (*)(const void* object, std::string& out);

    // Each factory sets the kind and writes the matching union member together. The constructor is
    // private, so the two cannot drift apart.
    static LogArgument signedInteger(long long value) {
        LogArgument a(Kind::signedInteger);
        a.signed_ = value;
        return a;
    }
    static LogArgument unsignedInteger(unsigned long long value) {
        LogArgument a(Kind::unsignedInteger);
        a.unsigned_ = value;
        return a;
    }
    static LogArgument floating(double value) {
        LogArgument a(Kind::floating);
        a.floating_ = value;
        return a;
    }
    static LogArgument boolean(bool value) {
        LogArgument a(Kind::boolean);
        a.boolean_ = value;
        return a;
    }
    // A null `data` stands for a null C string.
    static LogArgument text(const char* data, std::size_t size) {
        LogArgument a(Kind::text);
        a.text_ = {data, size};
        return a;
    }
    static LogArgument object(const void* object, Describe describe) {
        LogArgument a(Kind::object);
        a.object_ = {object, describe};
        return a;
    }

    Kind kind() const { return kind_; }
    // The value accessors do not check the kind. Call only the one that matches kind(), because
    // reading an inactive union member is undefined behaviour.
    long long signedValue() const { return signed_; }
    unsigned long long unsignedValue() const { return unsigned_; }
    double floatingValue() const { return floating_; }
    bool booleanValue() const { return boolean_; }
    // The kind is tested first so that text_ is read only when it is the active member.
    bool isNullText() const { return kind_ == Kind::text && text_.data == nullptr; }
    // An empty string with a non-null pointer stays empty; only null data becomes "(null)".
    std::string_view textValue() const {
        return text_.data ? std::string_view(text_.data, text_.size) : std::string_view("(null)");
    }
    // Valid for Kind::object only. It appends to `out` and leaves what is already there.
    void describe(std::string& out) const { object_.describe(object_.object, out); }

    bool isNumber() const {
        return kind_ == Kind::signedInteger || kind_ == Kind::unsignedInteger ||
               kind_ == Kind::floating;
    }
    // Booleans count as integers here but not in isNumber(), so a bool is accepted by %d and
    // refused by %f.
    bool isInteger() const {
        return kind_ == Kind::signedInteger || kind_ == Kind::unsignedInteger ||
               kind_ == Kind::boolean;
    }
    // Strings and described objects are the dynamic values the system keeps
    // private unless a format marks them public; numbers and booleans are not.
    bool isDynamic() const { return kind_ == Kind::text || kind_ == Kind::object; }

    // Human name of the kind, for the placeholder of a mismatched specifier.
    std::string_view kindName() const;

  private:
    explicit LogArgument(Kind kind) : kind_(kind) {}

    struct Text {
        const char* data;
        std::size_t size;
    };
    struct Object {
        const void* object;
        Describe describe;
    };

    Kind kind_;
    union {
        long long signed_;
        unsigned long long unsigned_;
        double floating_;
        bool boolean_;
        Text text_;
        // The initialiser makes object_ the active member at construction; a factory that assigns
        // another member then switches to it.
        Object object_{};
    };
};

namespace log_detail {

// Limited to enums. The unqualified rawValue call is found through the enum's own namespace, so
// the function may be declared beside the enum.
template <class T>
concept HasRawValue = std::is_enum_v<T> && requires(const T& v) {
    { rawValue(v) } -> std::convertible_to<std::string_view>;
};

template <class T>
concept HasDescription = requires(const T& v) {
    { v.description() } -> std::convertible_to<std::string_view>;
};

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
    { os << v } -> std::convertible_to<std::ostream&>;
};

// The describe functions restore the type erased by the void pointer. They are sound only when
// paired with an object of exactly type T, which makeLogArgument ensures by using the same V for
// both.
template <class T>
void describeRawValue(const void* object, std::string& out) {
    out += std::string_view(rawValue(*static_cast<const T*>(object)));
}

template <class T>
void describeWithDescription(const void* object, std::string& out) {
    out += std::string_view(static_cast<const T*>(object)->description());
}

template <class T>
void describeWithStream(const void* object, std::string& out) {
    std::ostringstream stream;
    stream << *static_cast<const T*>(object);
    out += stream.str();
}

// Depends on a template parameter, so the static_assert that uses it fires only when an
// unsupported type really reaches that branch.
template <class>
inline constexpr bool unsupportedLogArgument = false;

}  // namespace log_detail

// The order of the branches matters. bool is itself an integral type and must be caught first, and
// an enum with rawValue() uses it even if it can also be streamed. A plain char is integral, so
// 'A' is stored as the number 65.
template <class T>
LogArgument makeLogArgument(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        return LogArgument::boolean(value);
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        return LogArgument::signedInteger(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<V>) {
        return LogArgument::unsignedInteger(static_cast<unsigned long long>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
        return LogArgument::floating(static_cast<double>(value));
    } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>) {
        return LogArgument::text(value.data(), value.size());
    } else if constexpr (std::is_array_v<V> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<V>>, char>) {
        // A character array holds a C string; stop at its terminator, or at the end.
        std::size_t size = 0;
        // The literal "abc" is an array of four; the loop stops at the terminator with size 3. An
        // array without a terminator stops at its extent instead of reading past it.
        while (size < std::extent_v<V> && value[size] != '\0') {
            ++size;
        }
        return LogArgument::text(value, size);
    } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
        return value ? LogArgument::text(value, std::char_traits<char>::length(value))
                     : LogArgument::text(nullptr, 0);
    } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
        return LogArgument::text(value.native().data(), value.native().size());
    } else if constexpr (log_detail::HasRawValue<V>) {
        return LogArgument::object(&value, &log_detail::describeRawValue<V>);
    } else if constexpr (log_detail::HasDescription<V>) {
        return LogArgument::object(&value, &log_detail::describeWithDescription<V>);
    } else if constexpr (log_detail::Streamable<V> && !std::is_pointer_v<V>) {
        // Pointers can be streamed as addresses, so they are excluded here and rejected at compile
        // time.
        return LogArgument::object(&value, &log_detail::describeWithStream<V>);
    } else {
        static_assert(log_detail::unsupportedLogArgument<V>,
                      "log arguments are strings, paths, numbers, bools, enums with rawValue(), "
                      "or types with description() or operator<<");
    }
}

}  // namespace dictova
