// The installed applications, from the desktop entries in the applications folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS. The list is read on a worker thread, kept, and read
// again when one of those folders changes; views subscribe to hear of new lists.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arch/MainExecutor.h"
#include "arch/Subscription.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/XdgDataFolders.h"

namespace dictova::desktop {

class ApplicationIndex {
  public:
    using EnvironmentLookup = dictova::EnvironmentLookup;

    // The applications folders in the order they take precedence: "applications" in each of
    // the data folders.
    static std::vector<std::filesystem::path> applicationFolders(
        const EnvironmentLookup& lookup = {});

    // Starts reading `folders` at once and watches them; made on the main thread.
    explicit ApplicationIndex(std::vector<std::filesystem::path> folders,
                              std::shared_ptr<MainExecutor> executor = mainExecutor());
    ~ApplicationIndex();
    ApplicationIndex(const ApplicationIndex&) = delete;
    ApplicationIndex& operator=(const ApplicationIndex&) = delete;

    // The process's index over the folders of its environment.
    static ApplicationIndex& shared();

    // The shown applications of the last read, by name; empty before the first read ends.
    std::vector<DesktopEntry> applications() const;
    bool isLoaded() const;

    // The application named by `identifier`: a desktop-file id (ASCII case ignored, with or
    // without ".desktop"; Flatpak application ids are desktop-file ids) or a StartupWMClass.
    std::optional<DesktopEntry> find(std::string_view identifier) const;
    // The first of several identifiers that names an application.
    std::optional<DesktopEntry> findFirst(std::span<const std::string> identifiers) const;

    // `onChange` runs on the main thread after every read that changed the list.
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange) const;

    // Reads the folders again (also done by itself when they change).
    void refresh();

    // Reads the folders now, on the calling thread.
    static std::vector<DesktopEntry> scan(const std::vector<std::filesystem::path>& folders);

  private:
    struct Inner;
    std::shared_ptr<Inner> inner_;
};

}  // namespace dictova::desktop
