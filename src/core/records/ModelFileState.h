#pragma once

#include <string>

namespace dictova::ModelFileState {

// The states of a model's files on disk that every kind of model shares. Each status type adds
// its own "incomplete" case, since what it can tell about a partial download differs.
struct Downloading {
    double progress = 0;  // fraction of bytes written, 0 to 1
    bool operator==(const Downloading&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
struct NotDownloaded {
    bool operator==(const NotDownloaded&) const = default;
};
struct Downloaded {
    bool operator==(const Downloaded&) const = default;
};

}  // namespace dictova::ModelFileState
