#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dictova::ChangelogParser {

// The newest version's section of a Markdown changelog: from the first "## " heading that starts
// with a version number (1.4.0) up to the next "## " heading, trimmed. None when there is none.
std::optional<std::string> latestEntry(std::string_view markdown);

}  // namespace dictova::ChangelogParser
