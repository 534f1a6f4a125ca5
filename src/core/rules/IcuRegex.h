#pragma once

// ICU regular-expression helpers shared by the text rules and the catalogue parsers. Internal to
// the core libraries: callers outside src/core use the appliers' std::string interfaces.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dictova::icuregex {

// Matching steps (roughly milliseconds) one search may take before it gives up. A user's pattern
// with catastrophic backtracking must not hang the dictation.
inline constexpr int32_t kTimeLimit = 2000;

icu::UnicodeString fromUtf8(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);

// Replaces every match of `pattern` in `text` by `replacementTemplate`, read with the template
// rules of the platform's regular expressions: "$" and a digit inserts that capture group
// (nothing for a group the pattern does not have), a backslash takes the next character
// literally, and any other "$" stays as it is. Nullopt when the pattern does not compile or a
// search ran out of time.
std::optional<icu::UnicodeString> replaceAll(const icu::UnicodeString& text,
                                             const icu::UnicodeString& pattern, uint32_t flags,
                                             const icu::UnicodeString& replacementTemplate);

// Whether `pattern` matches anywhere in `text` (a search, not an anchored match).
// False when the pattern does not compile or the search ran out of time.
bool search(const icu::UnicodeString& text, const icu::UnicodeString& pattern, uint32_t flags = 0);

// Escapes every ASCII punctuation character, so that the result matches `literal` as it stands.
icu::UnicodeString escapePattern(const icu::UnicodeString& literal);

}  // namespace dictova::icuregex
