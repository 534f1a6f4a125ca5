/*
 * Checks how a printf-like format and its typed arguments become the text of a log line. Most
 * tests are tables passed to one helper, which formats each row twice: once with private values
 * hidden and once with them revealed. The tables cover which values count as private, how numbers
 * are laid out, and what stands in the text when the format and its arguments do not fit together.
 * Formatting is expected to yield a text even for bad input, so a mistaken log call costs a
 * placeholder and not the line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/log/DictovaLog.h"
#include "core/log/LogFormatter.h"

namespace dictova {
namespace {

// This type offers only description() and the next one only operator<<, so the rows cover both
// ways of turning an object into text.
struct Described {
    std::string description() const { return "engine(parakeet)"; }
};

struct Streamed {
    int value;
};
std::ostream& operator<<(std::ostream& os, const Streamed& s) {
    return os << "streamed#" << s.value;
}

// Values the rows refer to; log arguments only point at them.
const std::filesystem::path kModelPath = "/home/ada/.local/share/com.dictova.macos/models/a b.bin";
const std::string kAccount = "openai-key";
const Described kDescribed;
const Streamed kStreamed{7};
const char* const kNullText = nullptr;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// The arguments keep the order of the values. Temporaries such as std::string("hello") live until
// the end of the whole check(...) statement, so what the arguments point at is still there while
// the rows are formatted. Storing the result in a variable and using it in a later statement would
// leave it pointing at dead temporaries.
template <class... A>
std::vector<LogArgument> args(const A&... values) {
    return {makeLogArgument(values)...};
}

struct Row {
    std::string_view format;
    std::vector<LogArgument> arguments;
    std::string redacted;  // default privacy
    std::string revealed;  // DICTOVA_LOG_PRIVATE=1
};

void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        // The flag is passed in directly, so both forms are checked in one run whatever the
        // process's own setting is.
        EXPECT_EQ(formatLogMessage(row.format, row.arguments, false), row.redacted);
        EXPECT_EQ(formatLogMessage(row.format, row.arguments, true), row.revealed);
    }
}

// Text and objects are hidden unless marked public. Revealing lifts even an explicit private mark.
// A null text is still text: it is hidden by default and reads "(null)" only when public or
// revealed. A mark applies to its own specifier, so one line can mix shown and hidden values, as
// the last row does.
TEST(LogFormatter, PrivacyFollowsMarksAndValueKinds) {
    check({
        {"%s", args("hello"), "<private>", "hello"},
        {"%@", args(std::string("hello")), "<private>", "hello"},
        {"%{public}s", args(std::string_view("hello")), "hello", "hello"},
        {"%{public}@", args(kAccount), "openai-key", "openai-key"},
        {"%{private}s", args(kAccount), "<private>", "openai-key"},
        {"%{private}@", args(kAccount), "<private>", "openai-key"},
        {"%{private}s", args(kModelPath), "<private>", kModelPath.native()},
        {"%{public}s", args(kModelPath), kModelPath.native(), kModelPath.native()},
        {"%@", args(kDescribed), "<private>", "engine(parakeet)"},
        {"%{public}@", args(kDescribed), "engine(parakeet)", "engine(parakeet)"},
        {"%{public}@", args(kStreamed), "streamed#7", "streamed#7"},
        {"%{public}@", args(DictovaLog::Category::aiEnhance), "AIEnhance", "AIEnhance"},
        {"%s", args(kNullText), "<private>", "(null)"},
        {"%{public}s", args(kNullText), "(null)", "(null)"},
        // Scalars are public unless marked private.
        {"%d", args(-42), "-42", "-42"},
        {"%{private}d", args(7), "<private>", "7"},
        {"%{public}d", args(7), "7", "7"},
        {"%{private}.2f", args(1.239), "<private>", "1.24"},
        {"%{bool}d", args(true), "true", "true"},
        {"%{bool}d", args(false), "false", "false"},
        {"%{bool}d", args(0), "false", "false"},
        {"%{public, bool}d", args(3), "true", "true"},
        {"%{BOOL}d", args(true), "YES", "YES"},
        {"%@", args(5), "5", "5"},
        {"%@", args(true), "true", "true"},
        {"%s", args(2.5), "2.5", "2.5"},
        {"Loaded %{public}s in %.2fs from %{private}s", args("base.en", 1.5, kModelPath),
         "Loaded base.en in 1.50s from <private>",
         "Loaded base.en in 1.50s from " + kModelPath.native()},
    });
}

// Rows worth tracing: in "%05d" the sign counts towards the width, so -42 becomes "-0042". In
// "%*d|%.*f" the stars take arguments of their own: 4 is a width for 7, and 1 is a precision for
// 2.25. That prints as "2.2", because 2.25 lies exactly halfway and goes to the even digit. The
// precision of a text counts bytes: two bytes of "aé" would cut the "é" in half, so only "a"
// remains.
TEST(LogFormatter, NumbersFollowPrintf) {
    check({
        {"%d", args(INT_MIN), "-2147483648", "-2147483648"},
        {"%ld", args(123456789012L), "123456789012", "123456789012"},
        {"%lld", args(LLONG_MIN), "-9223372036854775808", "-9223372036854775808"},
        {"%u", args(42u), "42", "42"},
        {"%lu", args(ULLONG_MAX), "18446744073709551615", "18446744073709551615"},
        {"%zu", args(std::size_t{9}), "9", "9"},
        {"%f", args(1.5), "1.500000", "1.500000"},
        {"%.2f", args(3.14159), "3.14", "3.14"},
        {"%.1f", args(12.345), "12.3", "12.3"},
        {"%.2f", args(-0.5), "-0.50", "-0.50"},
        {"%.0f", args(1e20), "100000000000000000000", "100000000000000000000"},
        {"%.2f", args(2.5f), "2.50", "2.50"},
        {"%f", args(3), "3.000000", "3.000000"},
        {"%f", args(kNaN), "nan", "nan"},
        {"%.2f", args(-kInfinity), "-inf", "-inf"},
        {"%e", args(1234.5), "1.234500e+03", "1.234500e+03"},
        {"%g", args(0.0001), "0.0001", "0.0001"},
        {"%5d|%-5d|%05d", args(42, 42, -42), "   42|42   |-0042", "   42|42   |-0042"},
        {"%+d % d", args(5, 5), "+5  5", "+5  5"},
        {"%06.1f", args(3.14159), "0003.1", "0003.1"},
        {"%x %X %#x %o", args(255, 255, 255, 8), "ff FF 0xff 10", "ff FF 0xff 10"},
        {"%c", args(65), "A", "A"},
        {"%d", args(true), "1", "1"},
        {"%*d|%.*f", args(4, 7, 1, 2.25), "   7|2.2", "   7|2.2"},
        {"%{public}-6s|", args("ab"), "ab    |", "ab    |"},
        {"%{public}.3s", args("abcdef"), "abc", "abc"},
        // A cut never splits a UTF-8 character.
        {"%{public}.2s", args("a\xC3\xA9"), "a", "a"},
        {"100%% done", args(), "100% done", "100% done"},
        {"%%d", args(1), "%d", "%d"},
    });
}

// A bad specifier spoils only its own place, and the rest of the line is still formatted. In "%y
// %d" the unknown "%y" uses up nothing, so the 5 goes to "%d". "%n" is treated the same way and is
// not carried out as printf would do. Surplus arguments are ignored: "%d" with 1 and 2 gives "1".
TEST(LogFormatter, BadFormatsAndArgumentsShowAPlaceholder) {
    check({
        {"%d", args(), "<missing argument>", "<missing argument>"},
        {"%s and %d", args("x"), "<private> and <missing argument>", "x and <missing argument>"},
        // The placeholder names the kind, never the value.
        {"%d", args(kAccount), "<wrong argument for %d: text>", "<wrong argument for %d: text>"},
        {"%{public}.2f", args("abc"), "<wrong argument for %{public}.2f: text>",
         "<wrong argument for %{public}.2f: text>"},
        {"%f", args(true), "<wrong argument for %f: bool>", "<wrong argument for %f: bool>"},
        {"%d", args(1.5), "<wrong argument for %d: floating point>",
         "<wrong argument for %d: floating point>"},
        {"%{bool}d", args(kDescribed), "<wrong argument for %{bool}d: object>",
         "<wrong argument for %{bool}d: object>"},
        // Unknown specifiers stay as written and take no argument.
        {"%y %d", args(5), "%y 5", "%y 5"},
        {"%n%d", args(5), "%n5", "%n5"},
        {"50%", args(), "50%", "50%"},
        {"%l", args(1), "%l", "%l"},
        {"%{public", args("x"), "%{public", "%{public"},
        {"%d", args(1, 2), "1", "1"},
        {"", args(1), "", ""},
    });
}

// A width or precision taken from the format must not decide how much memory a line needs. The
// last character shows that the number itself survives the limit on its padding. For the precision
// only the start is compared, since the number of decimals kept is not fixed here.
TEST(LogFormatter, AbsurdWidthsAreBounded) {
    const std::string text = formatLogMessage("%999999999d", args(1), false);
    EXPECT_LE(text.size(), 2048u);
    EXPECT_EQ(text.back(), '1');
    EXPECT_EQ(formatLogMessage("%.999999999f", args(1.0), false).substr(0, 2), "1.");
}

}  // namespace
}  // namespace dictova
