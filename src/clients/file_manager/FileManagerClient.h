#pragma once

#include <filesystem>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// Shows folders to the user in the desktop's file manager.
struct FileManagerClient {
    static constexpr std::string_view key = DependencyKeys::fileManager;

    // Opens a file-manager window on `folder` with nothing selected. Throws
    // std::system_error when no file manager could be started.
    Operation<void(const std::filesystem::path& folder)> showFolder{"FileManagerClient.showFolder"};

    // Every operation unimplemented.
    static FileManagerClient testValue() { return {}; }
    // Hands the folder to xdg-open, the desktop's own choice of file manager.
    static FileManagerClient liveValue();
};

}  // namespace dictova
