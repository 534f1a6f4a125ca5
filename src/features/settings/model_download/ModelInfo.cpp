/*
 * Writes a model's health as short text, for example "downloading(0.5)" or "incomplete([a, b])".
 */
#include "features/settings/model_download/ModelInfo.h"

#include <type_traits>
#include <variant>

namespace dictova {

std::ostream& operator<<(std::ostream& out, const ModelHealthStatus& status) {
    std::visit(
        [&](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            // The branches must be `if constexpr`: progress, missing and message each exist only
            // in their own case, and a plain `if` would not compile for the others.
            if constexpr (std::is_same_v<Case, ModelHealthStatus::Downloading>) {
                out << "downloading(" << value.progress << ")";
            } else if constexpr (std::is_same_v<Case, ModelHealthStatus::Incomplete>) {
                out << "incomplete([";
                for (std::size_t i = 0; i < value.missing.size(); ++i) {
                    out << (i ? ", " : "") << value.missing[i];
                }
                out << "])";
            } else if constexpr (std::is_same_v<Case, ModelHealthStatus::Failed>) {
                out << "failed(" << value.message << ")";
            } else if constexpr (std::is_same_v<Case, ModelHealthStatus::NotDownloaded>) {
                out << "notDownloaded";
            } else {
                // Takes whatever case is not named above, so a new one needs its own branch.
                out << "downloaded";
            }
        },
        status.value);
    return out;
}

}  // namespace dictova
