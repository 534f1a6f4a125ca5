/*
 * Holds the state of a model's files as exactly one of five alternatives, each carrying only the
 * data that belongs to it. The static functions build a status, and is() asks which alternative it
 * holds.
 */
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/records/ModelFileState.h"

namespace dictova {

// The state of one on-device speech model on disk.
struct ModelHealthStatus {
    using Downloading = ModelFileState::Downloading;
    struct Incomplete {
        std::vector<std::string> missing;
        bool operator==(const Incomplete&) const = default;
    };
    using Failed = ModelFileState::Failed;
    using NotDownloaded = ModelFileState::NotDownloaded;
    using Downloaded = ModelFileState::Downloaded;

    // The first alternative is the default, so a default-constructed status is Downloading with
    // progress 0, not NotDownloaded; reordering the list would change that.
    std::variant<Downloading, Incomplete, Failed, NotDownloaded, Downloaded> value;

    static ModelHealthStatus downloading(double progress) { return {Downloading{progress}}; }
    static ModelHealthStatus incomplete(std::vector<std::string> missing) {
        return {Incomplete{std::move(missing)}};
    }
    static ModelHealthStatus failed(std::string message) { return {Failed{std::move(message)}}; }
    static ModelHealthStatus notDownloaded() { return {NotDownloaded{}}; }
    static ModelHealthStatus downloaded() { return {Downloaded{}}; }

    // Compares the alternative and ignores its data: is<Downloading>() holds at progress 0.1 and
    // at 0.9, while == tells the two apart.
    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const ModelHealthStatus&) const = default;
};

}  // namespace dictova
