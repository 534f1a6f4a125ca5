/*
 * Translates the desktop's active application into the client's own type, copying its identifier
 * and name, and gives nullopt when the desktop reports none.
 */
#include "app/live/frontmost_application/FrontmostApplicationClientLive.h"

#include "platform/desktop/ActiveApplication.h"

namespace dictova {

FrontmostApplicationClient frontmostApplicationClientLive() {
    FrontmostApplicationClient client;
    client.frontmostApplication = []() -> std::optional<FrontmostApplication> {
        auto active = desktop::activeApplication();
        if (!active) {
            return std::nullopt;
        }
        return FrontmostApplication{active->identifier, active->name};
    };
    return client;
}

}  // namespace dictova
