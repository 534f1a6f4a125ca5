#pragma once

#include "clients/file_manager/FileManagerClient.h"

namespace dictova {

// The desktop's file manager over D-Bus, else xdg-open.
FileManagerClient liveFileManagerClient();

}  // namespace dictova
