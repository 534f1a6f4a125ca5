/*
 * Renders a printf-like format string with decorations such as %{public}@ into the final log
 * message, hiding private values on the way. formatLogMessage walks the format once, parses each
 * specifier into a Spec, takes arguments in order, and checks type and privacy before anything is
 * rendered. Text, integers and floating-point values then go to separate writers that share the
 * padding helpers. Errors in a format never throw or read past the arguments; they leave the
 * specifier's text or a placeholder in the output.
 */
#include "core/log/LogFormatter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dictova {

// Signed and unsigned share one name, since the conversions treat them alike when checking for a
// match.
std::string_view LogArgument::kindName() const {
    switch (kind_) {
        case Kind::signedInteger:
        case Kind::unsignedInteger:
            return "integer";
        case Kind::floating:
            return "floating point";
        case Kind::boolean:
            return "bool";
        case Kind::text:
            return "text";
        case Kind::object:
            return "object";
    }
    return "value";
}

namespace {

// Padding beyond this is a mistake in a format, not something to allocate for.
constexpr int kMaxWidth = 1024;
// Keeps the fixed form within the 512-byte buffer of writeFloating: the largest double has 309
// digits before the point, so with the point and 100 decimals it needs 410 characters.
constexpr int kMaxPrecision = 100;

enum class BoolStyle { none, lower, upper };

// One parsed specifier. The defaults describe a bare conversion such as %d, so the parser only
// sets what the format mentions.
struct Spec {
    bool markedPublic = false;
    bool markedPrivate = false;
    BoolStyle boolStyle = BoolStyle::none;
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = 0;
    int precision = -1;  // -1: none given
    char conversion = 0;
};

void trimSpaces(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
}

// Splits at commas and trims each part, so "private, bool" sets both markedPrivate and the
// lower-case boolean style. If public and private both appear, both flags are set and the privacy
// check lets private win.
void readDecorations(std::string_view decorations, Spec& spec) {
    while (!decorations.empty()) {
        const std::size_t comma = decorations.find(',');
        std::string_view token = decorations.substr(0, comma);
        decorations =
            comma == std::string_view::npos ? std::string_view{} : decorations.substr(comma + 1);
        trimSpaces(token);
        if (token == "public") {
            spec.markedPublic = true;
        } else if (token == "private" || token == "sensitive") {
            spec.markedPrivate = true;
        } else if (token == "bool") {
            spec.boolStyle = BoolStyle::lower;
        } else if (token == "BOOL") {
            spec.boolStyle = BoolStyle::upper;
        }
        // Other decorations (types such as time_t, masks) only change how the
        // system renders a value; printing it plainly is the honest fallback.
    }
}

// Returns 0 and leaves `i` alone when there is no digit. The cap is applied at each step so the
// int cannot overflow, yet the remaining digits are still consumed: 99999 becomes 10240, and a
// further digit leaves it at 10240. Callers then clamp to kMaxWidth.
int readNumber(std::string_view format, std::size_t& i) {
    int value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = std::min(value * 10 + (format[i] - '0'), kMaxWidth * 10);
        ++i;
    }
    return value;
}

// strchr also finds the terminating zero, so a zero character would count as a match here and in
// isFloatingConversion. isKnownConversion rules it out first.
bool isIntegerConversion(char c) {
    return std::strchr("diouxXcp", c) != nullptr;
}

bool isFloatingConversion(char c) {
    return std::strchr("fFeEgGaA", c) != nullptr;
}

bool isKnownConversion(char c) {
    return c != 0 && (isIntegerConversion(c) || isFloatingConversion(c) || c == 's' || c == '@');
}

// Expects a known conversion. %s and %@ accept every kind, integer conversions accept integers and
// booleans, and floating conversions accept integers and floating-point values but not booleans.
bool fits(const Spec& spec, const LogArgument& arg) {
    if (spec.conversion == 's' || spec.conversion == '@') {
        return true;
    }
    if (isIntegerConversion(spec.conversion)) {
        return arg.isInteger();
    }
    return arg.isNumber();
}

// Appends only the missing characters, and nothing when the content already fills the width.
void pad(std::string& out, std::size_t length, int width, char fill = ' ') {
    if (width > 0 && length < static_cast<std::size_t>(width)) {
        out.append(static_cast<std::size_t>(width) - length, fill);
    }
}

// Writes `prefix` (sign, 0x) and `body` padded to the width as printf does.
void writeNumber(std::string& out, const Spec& spec, std::string_view prefix, std::string_view body,
                 bool zeroPaddingAllowed) {
    const std::size_t length = prefix.size() + body.size();
    if (spec.leftAlign) {
        out += prefix;
        out += body;
        pad(out, length, spec.width);
    } else if (spec.zeroPad && zeroPaddingAllowed) {
        // Zeros go between the prefix and the digits: -42 with %06d becomes "-00042", while spaces
        // in the last branch go before the sign. Left alignment is tested first, so it overrides
        // zero padding.
        out += prefix;
        pad(out, length, spec.width, '0');
        out += body;
    } else {
        pad(out, length, spec.width);
        out += prefix;
        out += body;
    }
}

// Precision and width both count bytes. With precision 1, the two-byte "é" would be cut inside the
// character, so the cut moves back to 0 and nothing is written. Indexing text[cut] is in range
// because the text is longer than the precision.
void writeText(std::string& out, const Spec& spec, std::string_view text) {
    if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) {
        std::size_t cut = static_cast<std::size_t>(spec.precision);
        // Never leave half a UTF-8 character behind.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text = text.substr(0, cut);
    }
    if (spec.width == 0) {
        out += text;
        return;
    }
    if (!spec.leftAlign) {
        pad(out, text.size(), spec.width);
    }
    out += text;
    if (spec.leftAlign) {
        pad(out, text.size(), spec.width);
    }
}

// A plus flag beats a space flag, as in printf.
std::string_view signOf(const Spec& spec, bool negative) {
    if (negative) {
        return "-";
    }
    if (spec.plusSign) {
        return "+";
    }
    if (spec.spaceSign) {
        return " ";
    }
    return "";
}

// Works on a sign and an unsigned magnitude, so the digits are produced the same way for every
// integer kind. The caller has checked the argument with fits().
void writeInteger(std::string& out, const Spec& spec, const LogArgument& arg) {
    bool negative = false;
    unsigned long long magnitude = 0;
    switch (arg.kind()) {
        case LogArgument::Kind::signedInteger:
            // Negating in unsigned arithmetic also handles the smallest long long, whose magnitude
            // 9223372036854775808 does not fit the signed type.
            negative = arg.signedValue() < 0;
            magnitude = negative ? 0ULL - static_cast<unsigned long long>(arg.signedValue())
                                 : static_cast<unsigned long long>(arg.signedValue());
            break;
        case LogArgument::Kind::unsignedInteger:
            magnitude = arg.unsignedValue();
            break;
        case LogArgument::Kind::boolean:
            magnitude = arg.booleanValue() ? 1 : 0;
            break;
        default:
            break;
    }

    const char conversion = spec.conversion;
    // The styles apply only to %d and %i, and to integers as well as bools: the value 5 under
    // %{BOOL}d prints YES.
    if (spec.boolStyle != BoolStyle::none && (conversion == 'd' || conversion == 'i')) {
        const bool value = magnitude != 0;
        if (spec.boolStyle == BoolStyle::lower) {
            writeText(out, spec, value ? "true" : "false");
        } else {
            writeText(out, spec, value ? "YES" : "NO");
        }
        return;
    }
    if (conversion == 'c') {
        // Restores the signed bit pattern before keeping the low byte. The value is written as
        // text, so width applies.
        const char c = static_cast<char>(negative ? 0ULL - magnitude : magnitude);
        writeText(out, spec, std::string_view(&c, 1));
        return;
    }

    int base = 10;
    std::string_view prefix;
    if (conversion == 'o' || conversion == 'x' || conversion == 'X' || conversion == 'p') {
        // Bit patterns: a negative value shows its two's complement, as printf does.
        if (negative) {
            // Subtracting from zero a second time recovers the original 64-bit pattern; -1 becomes
            // sixteen f digits in hexadecimal.
            magnitude = 0ULL - magnitude;
            negative = false;
        }
        base = conversion == 'o' ? 8 : 16;
        // %p carries its prefix even for zero, while %#x and %#X add one only to a nonzero value.
        if (conversion == 'p' || (spec.alternate && magnitude != 0 && base == 16)) {
            prefix = conversion == 'X' ? "0X" : "0x";
        }
    } else {
        prefix = signOf(spec, negative);
    }

    // Large enough for the longest case, a 64-bit value in octal, which takes 22 digits.
    std::array<char, 32> digits{};
    char* end = digits.data();
    // An explicit precision of zero prints no digits for the value zero, as in printf.
    if (!(spec.precision == 0 && magnitude == 0)) {
        end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude, base).ptr;
    }
    if (conversion == 'X') {
        for (char* p = digits.data(); p != end; ++p) {
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        }
    }
    std::string_view body(digits.data(), static_cast<std::size_t>(end - digits.data()));
    std::string padded;
    // The # flag asks for a leading zero in octal. For 8 the body is "10", so the minimum becomes
    // 3 and the result is "010"; a larger precision already supplies the zero.
    const bool octalZero = conversion == 'o' && spec.alternate && (body.empty() || body[0] != '0');
    const std::size_t minimum =
        std::max<std::size_t>(spec.precision > 0 ? static_cast<std::size_t>(spec.precision) : 0,
                              octalZero ? body.size() + 1 : 0);
    // `padded` is declared outside this block because `body` keeps pointing into it until the
    // number is written. With %.5d, 42 becomes "00042".
    if (body.size() < minimum) {
        padded.assign(minimum - body.size(), '0');
        padded += body;
        body = padded;
    }
    // A given precision switches zero padding off, so %08.3d prints 42 as "042" after five spaces.
    writeNumber(out, spec, prefix, body, spec.precision < 0);
}

// Converts the absolute value and passes the sign separately, so the sign flags and zero padding
// follow the same path as for integers.
void writeFloating(std::string& out, const Spec& spec, double value) {
    // signbit also catches negative zero, which a comparison with zero would miss: -0.0 under %.1f
    // prints "-0.0". The sign of a NaN is dropped.
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = std::fabs(value);
    const char conversion = spec.conversion;
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    const int precision = std::min(spec.precision < 0 ? 6 : spec.precision, kMaxPrecision);

    std::array<char, 512> buffer{};
    char* first = buffer.data() + 2;  // room for a "0x" prefix in front
    char* last = buffer.data() + buffer.size();
    std::to_chars_result result{};
    switch (conversion) {
        case 'f':
        case 'F':
            result = std::to_chars(first, last, magnitude, std::chars_format::fixed, precision);
            break;
        case 'e':
        case 'E':
            result =
                std::to_chars(first, last, magnitude, std::chars_format::scientific, precision);
            break;
        case 'g':
        case 'G':
            // A precision of zero counts as one significant digit, as in printf's %g.
            result = std::to_chars(first, last, magnitude, std::chars_format::general,
                                   precision == 0 ? 1 : precision);
            break;
        default:  // a, A
            // Without a precision, to_chars gives the shortest hexadecimal form that represents
            // the value exactly.
            result = spec.precision < 0
                         ? std::to_chars(first, last, magnitude, std::chars_format::hex)
                         : std::to_chars(first, last, magnitude, std::chars_format::hex, precision);
            break;
    }
    if (result.ec != std::errc{}) {
        writeText(out, spec, "<unprintable number>");
        return;
    }
    // Infinity and NaN take neither a hexadecimal prefix nor zero padding, so "inf" is padded with
    // spaces.
    const bool finite = std::isfinite(value);
    if ((conversion == 'a' || conversion == 'A') && finite) {
        // Steps back into the two reserved bytes, since to_chars writes no "0x". This comes before
        // the upper-casing loop so that %A also turns the x into X; 1.0 gives "0x1p+0" under %a.
        first -= 2;
        first[0] = '0';
        first[1] = 'x';
    }
    if (upper) {
        for (char* p = first; p != result.ptr; ++p) {
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        }
    }
    writeNumber(out, spec, signOf(spec, negative),
                std::string_view(first, static_cast<std::size_t>(result.ptr - first)), finite);
}

// The plain rendering of a value under %s or %@.
void writeAsText(std::string& out, const Spec& spec, const LogArgument& arg) {
    switch (arg.kind()) {
        case LogArgument::Kind::text:
            writeText(out, spec, arg.textValue());
            return;
        case LogArgument::Kind::object: {
            std::string described;
            arg.describe(described);
            writeText(out, spec, described);
            return;
        }
        case LogArgument::Kind::boolean:
            writeText(out, spec, arg.booleanValue() ? "true" : "false");
            return;
        default:
            break;
    }
    // Reached by numbers only. Floating-point values get the shortest text that reads back as the
    // same double, so 0.1 prints as "0.1"; the longest such text has 24 characters.
    std::array<char, 64> buffer{};
    std::to_chars_result result{};
    char* last = buffer.data() + buffer.size();
    if (arg.kind() == LogArgument::Kind::signedInteger) {
        result = std::to_chars(buffer.data(), last, arg.signedValue());
    } else if (arg.kind() == LogArgument::Kind::unsignedInteger) {
        result = std::to_chars(buffer.data(), last, arg.unsignedValue());
    } else {
        result = std::to_chars(buffer.data(), last, arg.floatingValue());
    }
    // Width and precision still apply, with precision cutting text rather than rounding: 12345
    // under %.2s prints "12".
    writeText(
        out, spec,
        std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

// Width or precision given as '*': taken from the next argument.
int takeStarArgument(std::span<const LogArgument> arguments, std::size_t& next) {
    // With no argument left, the star counts as 0 and nothing is taken. An argument that is not an
    // integer is still consumed and also counts as 0.
    if (next >= arguments.size()) {
        return 0;
    }
    const LogArgument& arg = arguments[next++];
    long long value = 0;
    if (arg.kind() == LogArgument::Kind::signedInteger) {
        value = arg.signedValue();
    } else if (arg.kind() == LogArgument::Kind::unsignedInteger) {
        // Limited before the cast, because a huge unsigned value would otherwise turn negative and
        // be read as left alignment.
        value =
            static_cast<long long>(std::min<unsigned long long>(arg.unsignedValue(), kMaxWidth));
    }
    return static_cast<int>(std::clamp<long long>(value, -kMaxWidth, kMaxWidth));
}

}  // namespace

// Parses in printf order: decorations, flags, width, precision, length, conversion. `i` moves
// through the format and `next` through the arguments, and star values advance `next` before the
// value they belong to.
std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments,
                             bool revealPrivate) {
    std::string out;
    out.reserve(format.size() + 16 * arguments.size());
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out += format.substr(i);
            break;
        }
        out += format.substr(i, percent - i);
        const std::size_t start = percent;
        i = percent + 1;
        if (i >= format.size()) {
            out += '%';
            break;
        }
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }

        Spec spec;
        if (format[i] == '{') {
            const std::size_t close = format.find('}', i);
            // Without a closing brace there is no way to tell where the specifier ends, so the
            // rest of the format is copied unchanged and parsing stops.
            if (close == std::string_view::npos) {
                out += format.substr(start);
                break;
            }
            readDecorations(format.substr(i + 1, close - i - 1), spec);
            i = close + 1;
        }
        // Flags may come in any order and repeat. A leading 0 is taken here, so in %08d the width
        // read afterwards is 8. The apostrophe is accepted and has no effect.
        for (; i < format.size(); ++i) {
            const char c = format[i];
            if (c == '-') {
                spec.leftAlign = true;
            } else if (c == '+') {
                spec.plusSign = true;
            } else if (c == ' ') {
                spec.spaceSign = true;
            } else if (c == '#') {
                spec.alternate = true;
            } else if (c == '0') {
                spec.zeroPad = true;
            } else if (c != '\'') {
                break;
            }
        }
        if (i < format.size() && format[i] == '*') {
            ++i;
            spec.width = takeStarArgument(arguments, next);
            // As in printf, a negative star width means left alignment. takeStarArgument limits
            // the range, so the negation cannot overflow.
            if (spec.width < 0) {
                spec.leftAlign = true;
                spec.width = -spec.width;
            }
        } else {
            spec.width = std::min(readNumber(format, i), kMaxWidth);
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                ++i;
                const int precision = takeStarArgument(arguments, next);
                // A negative star precision counts as none given, unlike a bare point, which reads
                // no digits and means 0.
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                spec.precision = std::min(readNumber(format, i), kMaxWidth);
            }
        }
        // Length modifiers are skipped because each LogArgument already knows its own type; %d and
        // %lld give the same result.
        while (i < format.size() && std::strchr("hljztLq", format[i]) != nullptr) {
            ++i;
        }
        if (i < format.size()) {
            spec.conversion = format[i++];
        }
        // Covers the specifier from its percent sign to its conversion, for the cases where it
        // must be shown as written.
        const std::string_view specText = format.substr(start, i - start);
        if (!isKnownConversion(spec.conversion)) {
            // Not a specifier we know (or a '%' that ends the text): keep it as
            // written and take no argument, so later values stay in place.
            out += specText;
            continue;
        }
        // Parsing goes on after the placeholder, so the rest of the message still appears.
        if (next >= arguments.size()) {
            out += kLogMissingArgumentPlaceholder;
            continue;
        }
        const LogArgument& arg = arguments[next++];
        if (!fits(spec, arg)) {
            // The placeholder names the kind only: the value may be private.
            out += "<wrong argument for ";
            out += specText;
            out += ": ";
            out += arg.kindName();
            out += '>';
            continue;
        }
        // Private beats public. With no mark, text and objects are private while numbers and
        // booleans are shown: %@ with a string is hidden, %d with 5 prints 5, and %{private}d is
        // hidden.
        const bool isPrivate = spec.markedPrivate || (!spec.markedPublic && arg.isDynamic());
        // Decided before rendering, so a hidden object's describe function is never called. The
        // argument is already consumed, which keeps later values in place.
        if (isPrivate && !revealPrivate) {
            out += kLogPrivatePlaceholder;
            continue;
        }
        if (spec.conversion == 's' || spec.conversion == '@') {
            writeAsText(out, spec, arg);
        } else if (isIntegerConversion(spec.conversion)) {
            writeInteger(out, spec, arg);
        } else {
            // fits() has let only numbers through to here, so what is neither floating nor signed
            // must be unsigned.
            const double value = arg.kind() == LogArgument::Kind::floating ? arg.floatingValue()
                                 : arg.kind() == LogArgument::Kind::signedInteger
                                     ? static_cast<double>(arg.signedValue())
                                     : static_cast<double>(arg.unsignedValue());
            writeFloating(out, spec, value);
        }
    }
    return out;
}

}  // namespace dictova
