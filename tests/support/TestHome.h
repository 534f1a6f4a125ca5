// A private home for one test: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point
// into a fresh temporary folder that is removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/TemporaryFolder.h"

namespace dictova::testing {

// The folder variables are set for the whole process, so with two homes alive at once the program
// sees the one constructed last.
class TestHome {
  public:
    // This initialiser relies on folder_ being declared before root_, since members are
    // constructed in declaration order.
    TestHome() : root_(folder_.path()) {
        home_ = root_ / "home";
        dataHome_ = home_ / ".local" / "share";
        // Only the home folder itself is made here. The data, config, cache and documents folders
        // do not exist until something creates them, so a test can start from a first run.
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& dataHome() const { return dataHome_; }
    // This only composes a path under dataHome(); like documents(), it creates nothing on disk.
    std::filesystem::path appFolder() const { return dataHome_ / "com.dictova.macos"; }
    std::filesystem::path documents() const { return home_ / "Documents"; }

    // Writes the file, making its folders first.
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        writeFile(file, text);
    }
    static std::string read(const std::filesystem::path& file) { return readFile(file); }

  private:
    TemporaryFolder folder_;
    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path dataHome_;
};

}  // namespace dictova::testing
