// A model hub on a loopback server: repositories with files, their tree listings and
// file downloads. Points DICTOVA_MODEL_HUB_BASE_URL at itself while it lives.
//
//     FakeModelHub hub;
//     hub.addFile("ggerganov/whisper.cpp", "ggml-tiny.bin", bytes);
//     hub.addFile("me/model", "weights.bin", bytes, {.status = 500});  // served as an error
//     ... code under test downloads ...
//     EXPECT_EQ(hub.fileRequests("ggerganov/whisper.cpp", "ggml-tiny.bin"), 1u);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace dictova::testing {

class FakeModelHub {
  public:
    FakeModelHub();
    ~FakeModelHub();
    FakeModelHub(const FakeModelHub&) = delete;
    FakeModelHub& operator=(const FakeModelHub&) = delete;

    // Lists the file (with its size, or `listedSize`) and serves it: the answer is
    // `response` with its body replaced by `bytes` unless the response brings its own. A file
    // added again under its path replaces the earlier one (a new upload).
    void addFile(const std::string& repository, const std::string& path, const std::string& bytes,
                 ScriptedResponse response = {},
                 std::optional<std::optional<std::int64_t>> listedSize = std::nullopt);
    // Lists the file and answers its n-th request with answers[n] (the last one from then on),
    // each with `bytes` as its body unless it brings its own: a first transfer that trickles
    // and a second that is quick.
    void addFile(const std::string& repository, const std::string& path, const std::string& bytes,
                 std::vector<ScriptedResponse> answers);
    // A listing entry of another type ("directory").
    void addFolder(const std::string& repository, const std::string& path);
    // Replaces the listing's answer (status, body) for a repository.
    void setListingResponse(const std::string& repository, ScriptedResponse response);

    std::size_t listingRequests(const std::string& repository) const;
    std::size_t fileRequests(const std::string& repository, const std::string& path) const;

    LoopbackHttpServer& server() { return server_; }

  private:
    struct Entry {
        std::string type;
        std::string path;
        std::optional<std::int64_t> size;
    };
    void publishListing(const std::string& repository);

    LoopbackHttpServer server_;
    std::map<std::string, std::vector<Entry>> listings_;
    std::optional<std::string> previousBase_;
};

}  // namespace dictova::testing
