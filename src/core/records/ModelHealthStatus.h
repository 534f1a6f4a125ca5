#pragma once

#include <string>
#include <variant>
#include <vector>

namespace dictova {

// The state of one on-device speech model on disk.
struct ModelHealthStatus {
    struct Downloading {
        double progress = 0;
        bool operator==(const Downloading&) const = default;
    };
    struct Incomplete {
        std::vector<std::string> missing;
        bool operator==(const Incomplete&) const = default;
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

    std::variant<Downloading, Incomplete, Failed, NotDownloaded, Downloaded> value;

    static ModelHealthStatus downloading(double progress) { return {Downloading{progress}}; }
    static ModelHealthStatus incomplete(std::vector<std::string> missing) {
        return {Incomplete{std::move(missing)}};
    }
    static ModelHealthStatus failed(std::string message) { return {Failed{std::move(message)}}; }
    static ModelHealthStatus notDownloaded() { return {NotDownloaded{}}; }
    static ModelHealthStatus downloaded() { return {Downloaded{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const ModelHealthStatus&) const = default;
};

}  // namespace dictova
