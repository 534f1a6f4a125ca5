/*
 * Works out the base address in force for a vendor, letting an environment variable replace the
 * table's default only when its value passes the scheme and host rule. baseURL finds the row,
 * trims the variable's value and asks isAllowedURL, which splits it with libcurl and judges the
 * lower-cased parts. webSocketBaseURL starts from that checked result and changes only the scheme.
 * Nothing is cached here.
 */
#include "platform/net/VendorEndpoints.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "core/log/DictovaLog.h"

namespace dictova::VendorEndpoints {

namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
};

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<UrlParts> parse(std::string_view url) {
    std::unique_ptr<CURLU, CurlUrlFree> handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    // libcurl needs a null-terminated string, which a string_view does not promise.
    const std::string text(url);
    // Only absolute URLs count; a missing scheme must not be guessed as http.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    // libcurl allocates each part it hands out, so the text is copied and then released with
    // curl_free.
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* raw = nullptr;
        if (curl_url_get(handle.get(), which, &raw, 0) != CURLUE_OK || raw == nullptr) {
            return std::nullopt;
        }
        std::unique_ptr<char, CurlFree> owned(raw);
        return std::string(raw);
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    // Lower case lets the later comparisons be exact: "WSS" and "LocalHost" become "wss" and
    // "localhost".
    for (auto& c : *scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (auto& c : *host) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return UrlParts{*scheme, *host};
}

bool isLoopbackHost(std::string host) {
    // One trailing dot still names the same host, so "localhost." counts as "localhost".
    if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    // A URL writes an IPv6 host in brackets, which inet_pton rejects, so "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    }
    return false;
}

}  // namespace

const Entry& entry(Vendor vendor) {
    for (const auto& candidate : table) {
        if (candidate.vendor == vendor) {
            return candidate;
        }
    }
    return table.front();  // unreachable: every enumerator has a row
}

bool isLoopbackURL(std::string_view url) {
    const auto parts = parse(url);
    return parts && isLoopbackHost(parts->host);
}

bool isAllowedURL(std::string_view url) {
    const auto parts = parse(url);
    if (!parts) {
        return false;
    }
    if (parts->scheme == "https" || parts->scheme == "wss") {
        return true;
    }
    if (parts->scheme == "http" || parts->scheme == "ws") {
        return isLoopbackHost(parts->host);
    }
    return false;
}

std::string baseURL(Vendor vendor) {
    const auto& row = entry(vendor);
    const std::string variable(row.environmentVariable);
    if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') {
        std::string base(value);
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        if (isAllowedURL(base)) {
            return base;
        }
        // Logs the variable's name but not its value, then falls through to the default.
        DictovaLog::app().error(
            "Ignoring %s: only https, or http to a loopback address, is allowed", variable);
    }
    return std::string(row.defaultBaseURL);
}

std::string webSocketBaseURL(Vendor vendor) {
    std::string base = baseURL(vendor);
    if (base.rfind("https://", 0) == 0) {
        return "wss://" + base.substr(8);
    }
    if (base.rfind("http://", 0) == 0) {
        return "ws://" + base.substr(7);
    }
    return base;
}

}  // namespace dictova::VendorEndpoints
