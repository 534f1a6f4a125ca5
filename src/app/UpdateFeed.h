// The update check's reading of the version feed: the newest version and its download page.
// The program never downloads or runs an update; it only says that one exists and opens the
// page.
#pragma once

#include <optional>
#include <string>

namespace dictova::UpdateFeed {

struct Release {
    std::string version;
    std::string downloadPage;
};

// The feed document: {"version": "1.2.0", "downloadURL": "https://..."}. Throws
// std::runtime_error with a readable message for anything else, or for a page that is not
// https (plain http only to a loopback address).
Release parse(const std::string& document);

// Numeric comparison of dotted versions ("1.10" is newer than "1.9"; missing parts count as
// 0; a suffix after a part, as in "2-beta", is ignored).
bool isNewer(const std::string& candidate, const std::string& current);

// The feed's address under the update-feed base (VendorEndpoints).
std::string feedURL();

}  // namespace dictova::UpdateFeed
