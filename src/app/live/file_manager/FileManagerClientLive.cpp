/*
 * Fills a client record whose showFolder passes the folder straight to the D-Bus helper.
 */
#include "app/live/file_manager/FileManagerClientLive.h"

#include "platform/dbus/FileManagerWindow.h"

namespace dictova {

FileManagerClient liveFileManagerClient() {
    FileManagerClient client;
    client.showFolder = [](const std::filesystem::path& folder) { dbus::showFolder(folder); };
    return client;
}

}  // namespace dictova
