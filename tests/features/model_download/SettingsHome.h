// A private home for a settings-feature test: HOME and the XDG folders point into a fresh
// temporary folder, the shared values start afresh, and both are undone at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "arch/Shared.h"
#include "core/files/Resources.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class SettingsHome {
  public:
    SettingsHome() {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = ::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        std::filesystem::create_directories(home());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home() / ".cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
        resetSharedValuesForTesting();
    }
    ~SettingsHome() {
        resetSharedValuesForTesting();
        Resources::setResourceFolderForTesting(std::nullopt);
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    SettingsHome(const SettingsHome&) = delete;
    SettingsHome& operator=(const SettingsHome&) = delete;

    std::filesystem::path home() const { return folder_.path() / "home"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path appFolder() const { return dataHome() / "com.dictova.macos"; }
    std::filesystem::path root() const { return folder_.path(); }

  private:
    TemporaryFolder folder_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace dictova::testing
