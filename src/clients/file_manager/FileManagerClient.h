// Showing one of our folders to the user in the desktop's file manager.
#pragma once

#include <filesystem>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

struct FileManagerClient {
    static constexpr std::string_view key = "fileManager";

    // Opens a file-manager window on `folder`, nothing selected. Failures are logged, never
    // thrown: the user just sees no window.
    Operation<void(const std::filesystem::path& folder)> showFolder{"FileManagerClient.showFolder"};

    static FileManagerClient testValue() { return {}; }
};

}  // namespace dictova
