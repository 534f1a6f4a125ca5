/*
 * Installs, removes and queries this program's autostart entry. The closures hold their own copies
 * of the entry, and standard exceptions from installing or removing it leave as LoginItemError.
 */
#include "app/live/login_item/LoginItemClientLive.h"

#include <stdexcept>

#include "core/log/DictovaLog.h"
#include "platform/desktop/AutostartEntry.h"

namespace dictova {

LoginItemClient liveLoginItemClient() {
    const desktop::AutostartEntry entry(std::string(DictovaCoreConstants::bundleIdentifier),
                                        "Dictova");
    LoginItemClient client;
    client.registerItem = [entry] {
        try {
            // The path is looked up at registration, so the entry names the executable that is
            // running then.
            entry.install(desktop::currentExecutable());
        } catch (const std::exception& error) {
            throw LoginItemError(error.what());
        }
    };
    client.unregisterItem = [entry] {
        try {
            entry.remove();
        } catch (const std::exception& error) {
            throw LoginItemError(error.what());
        }
    };
    client.isRegistered = [entry] { return entry.isInstalled(); };
    return client;
}

}  // namespace dictova
