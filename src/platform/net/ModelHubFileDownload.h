#pragma once

#include <filesystem>
#include <stop_token>
#include <string_view>
#include <vector>

namespace dictova::net {

// Fetches the named files of a model-hub repository, one after another, each to its repository
// path inside `folder` (parent folders made as needed). The hub's address is VendorEndpoints'
// model hub, read at every call. Paths must stay inside the folder (no "..", "." or empty
// component, not absolute): std::invalid_argument otherwise, before anything is fetched. A
// file the hub does not answer with success throws std::runtime_error naming the file and the
// status; network failures throw as HttpClient's do. Files already fetched stay; the caller
// removes the folder.
void downloadModelHubFiles(std::string_view repository, const std::vector<std::string>& files,
                           const std::filesystem::path& folder, std::stop_token stop = {});

}  // namespace dictova::net
