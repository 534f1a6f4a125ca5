// Every client of the program with its live value, wired once at start-up. The objects behind
// the live values (recorder, sound player, pasteboard, permissions) live as long as this.
#pragma once

#include <functional>
#include <memory>

#include "arch/Dependencies.h"
#include "arch/MainExecutor.h"
#include "clients/app_events/AppEventsClient.h"
#include "clients/permission/PermissionClientLive.h"

namespace dictova {

class AppDependencies {
  public:
    struct Options {
        std::shared_ptr<MainExecutor> mainThread;
        AppEventsClient appEvents;
        // Ends the event loop the orderly way (after the clean-up quitting runs).
        std::function<void()> terminate;
        // Shows the help text for a grant that cannot be given from inside the program.
        std::function<void(PermissionHelp)> showPermissionHelp;
    };

    explicit AppDependencies(Options options);
    ~AppDependencies();
    AppDependencies(const AppDependencies&) = delete;
    AppDependencies& operator=(const AppDependencies&) = delete;

    const Dependencies& dependencies() const { return dependencies_; }
    // The application tells the permission checks when it comes to the front or leaves it.
    PermissionClientLive& permissions() { return *permissions_; }

  private:
    struct Owned;
    std::unique_ptr<Owned> owned_;
    std::shared_ptr<PermissionClientLive> permissions_;
    Dependencies dependencies_;
};

}  // namespace dictova
