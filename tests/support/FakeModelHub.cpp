/*
 * Serves listings and files from a loopback server and points an environment variable at it for
 * the object's lifetime. Adding a file or folder changes the repository's entries, from which the
 * whole listing is rebuilt as JSON and routed again; a file also gets a download route of its own.
 * Request counts are looked up under the same paths the routes use.
 */
#include "support/FakeModelHub.h"

#include <stdlib.h>

#include <nlohmann/json.hpp>

namespace dictova::testing {

namespace {
constexpr const char* kVariable = "DICTOVA_MODEL_HUB_BASE_URL";
}

FakeModelHub::FakeModelHub() {
    if (const char* value = ::getenv(kVariable)) {
        // Copied, because the setenv below may invalidate the pointer getenv returned.
        previousBase_ = value;
    }
    ::setenv(kVariable, server_.baseURL().c_str(), 1);
}

FakeModelHub::~FakeModelHub() {
    // An absent value means the variable was unset before, which differs from being set to an
    // empty text.
    if (previousBase_) {
        ::setenv(kVariable, previousBase_->c_str(), 1);
    } else {
        ::unsetenv(kVariable);
    }
}

void FakeModelHub::addFile(const std::string& repository, const std::string& path,
                           const std::string& bytes, ScriptedResponse response,
                           std::optional<std::optional<std::int64_t>> listedSize) {
    std::erase_if(listings_[repository], [&](const auto& entry) { return entry.path == path; });
    // Without listedSize, five bytes are listed as size 5; a listedSize holding an empty optional
    // lists the file with no size at all.
    listings_[repository].push_back(
        {"file", path,
         listedSize ? *listedSize
                    : std::optional<std::int64_t>(static_cast<std::int64_t>(bytes.size()))});
    publishListing(repository);
    if (response.body.empty()) {
        response.body = bytes;
    }
    server_.route("GET", "/" + repository + "/resolve/main/" + path, std::move(response));
}

void FakeModelHub::addFile(const std::string& repository, const std::string& path,
                           const std::string& bytes, std::vector<ScriptedResponse> answers) {
    addFile(repository, path, bytes);
    for (auto& answer : answers) {
        if (answer.body.empty()) {
            answer.body = bytes;
        }
    }
    server_.routeInTurn("GET", "/" + repository + "/resolve/main/" + path, std::move(answers));
}

void FakeModelHub::addFolder(const std::string& repository, const std::string& path) {
    listings_[repository].push_back({"directory", path, std::nullopt});
    publishListing(repository);
}

// Adding a file or folder later publishes the listing through here again, so a scripted answer has
// to be set after the additions.
void FakeModelHub::setListingResponse(const std::string& repository, ScriptedResponse response) {
    server_.route("GET", "/api/models/" + repository + "/tree/main", std::move(response));
}

void FakeModelHub::publishListing(const std::string& repository) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : listings_[repository]) {
        nlohmann::json item{{"type", entry.type}, {"path", entry.path}, {"oid", "0"}};
        if (entry.size) {
            item["size"] = *entry.size;
        }
        list.push_back(std::move(item));
    }
    setListingResponse(repository,
                       ScriptedResponse{.body = list.dump(), .contentType = "application/json"});
}

std::size_t FakeModelHub::listingRequests(const std::string& repository) const {
    return server_.requestCount("/api/models/" + repository + "/tree/main");
}

std::size_t FakeModelHub::fileRequests(const std::string& repository,
                                       const std::string& path) const {
    return server_.requestCount("/" + repository + "/resolve/main/" + path);
}

}  // namespace dictova::testing
