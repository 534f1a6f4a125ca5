// A private home for a settings-feature test: HOME and the XDG folders point into a fresh
// temporary folder, the shared values start afresh, and both are undone at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "arch/Shared.h"
#include "core/files/Resources.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class SettingsHome {
  public:
    SettingsHome() {
        std::filesystem::create_directories(home());
        environment_.set("HOME", home().c_str());
        environment_.set("XDG_DATA_HOME", dataHome().c_str());
        environment_.set("XDG_CACHE_HOME", (home() / ".cache").c_str());
        environment_.set("XDG_CONFIG_HOME", (home() / ".config").c_str());
        resetSharedValuesForTesting();
    }
    ~SettingsHome() {
        resetSharedValuesForTesting();
        Resources::setResourceFolderForTesting(std::nullopt);
    }
    SettingsHome(const SettingsHome&) = delete;
    SettingsHome& operator=(const SettingsHome&) = delete;

    std::filesystem::path home() const { return folder_.path() / "home"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path appFolder() const { return dataHome() / "com.dictova.macos"; }
    std::filesystem::path root() const { return folder_.path(); }

  private:
    TemporaryFolder folder_;
    ScopedEnvironment environment_;
};

}  // namespace dictova::testing
