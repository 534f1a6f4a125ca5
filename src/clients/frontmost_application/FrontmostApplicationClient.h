#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// The application that has the user's attention: its identifier (the GTK application id or
// the window class, which the app categories know) and its display name.
struct FrontmostApplication {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;

    bool operator==(const FrontmostApplication&) const = default;
};

struct FrontmostApplicationClient {
    static constexpr std::string_view key = DependencyKeys::frontmostApplication;

    // None when no window is active (an empty desktop, no window manager).
    Operation<std::optional<FrontmostApplication>()> frontmostApplication{
        "FrontmostApplicationClient.frontmostApplication"};

    static FrontmostApplicationClient testValue() { return {}; }
    // Always answers "none"; for previews and a session without a display.
    static FrontmostApplicationClient none() {
        FrontmostApplicationClient client;
        client.frontmostApplication = [] { return std::optional<FrontmostApplication>(); };
        return client;
    }
};

}  // namespace dictova
