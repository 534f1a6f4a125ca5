/*
 * Turns the version feed's JSON into a release and decides whether one dotted version is newer
 * than another. A document passes the shape checks first, then those of its version and page, so a
 * returned Release has a non-empty version and an allowed address.
 */
#include "app/UpdateFeed.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/json/Json.h"
#include "platform/net/VendorEndpoints.h"

namespace dictova::UpdateFeed {

namespace {
// Keeps the leading digits of each dotted part: "1.10.2-beta" gives {1, 10, 2}. A part without
// leading digits gives 0, so an empty string gives {0}.
std::vector<long> parts(const std::string& version) {
    std::vector<long> numbers;
    std::size_t position = 0;
    // With <= a trailing dot still yields a last, empty part: "1." gives {1, 0}.
    while (position <= version.size()) {
        const std::size_t dot = version.find('.', position);
        const std::string part =
            version.substr(position, dot == std::string::npos ? std::string::npos : dot - position);
        long value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') {
                break;
            }
            value = value * 10 + (c - '0');
            // Ends a long run of digits while the value is at most 10,000,000,009, which a 64-bit
            // long holds.
            if (value > 1'000'000'000) {
                break;
            }
        }
        numbers.push_back(value);
        if (dot == std::string::npos) {
            break;
        }
        position = dot + 1;
    }
    return numbers;
}
}  // namespace

Release parse(const std::string& document) {
    json::Json root;
    try {
        root = json::parse(document);
    } catch (const std::exception&) {
        throw std::runtime_error("The update feed could not be read.");
    }
    if (!root.is_object() || !root.contains("version") || !root["version"].is_string() ||
        !root.contains("downloadURL") || !root["downloadURL"].is_string()) {
        throw std::runtime_error("The update feed could not be read.");
    }
    const std::string version = root["version"].get<std::string>();
    const std::string page = root["downloadURL"].get<std::string>();
    if (version.empty()) {
        throw std::runtime_error("The update feed could not be read.");
    }
    if (!page.starts_with("http") || !VendorEndpoints::isAllowedURL(page)) {
        throw std::runtime_error("The update feed names a download page that is not secure.");
    }
    return {version, page};
}

bool isNewer(const std::string& candidate, const std::string& current) {
    auto a = parts(candidate);
    auto b = parts(current);
    // Vectors compare part by part, and a longer one wins a tie, so both are padded first: "1.2"
    // against "1.2.0" becomes {1, 2, 0} twice, which is not newer.
    a.resize(std::max(a.size(), b.size()), 0);
    b.resize(a.size(), 0);
    return a > b;
}

std::string feedURL() {
    return VendorEndpoints::baseURL(VendorEndpoints::Vendor::updateFeed) + "/latest.json";
}

}  // namespace dictova::UpdateFeed
