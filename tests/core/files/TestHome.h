/*
 * Gives tests a throwaway home folder and small helpers to write and read files in it. TestHome
 * owns a TempFolder, builds its paths inside it and points the environment variables there, so
 * code that looks up its folders through HOME or the XDG variables ends up in the temporary tree.
 * Because the environment belongs to the whole process, a TestHome must exist before the code
 * under test looks up a path, and two at once would compete for the same variables.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace dictova::testing {

// A temporary folder removed with everything in it at the end of its scope.
class TempFolder {
  public:
    explicit TempFolder(
        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // final name is read back from the same string. It creates the folder with mode 0700.
        std::string pattern = (base / "dictova-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::filesystem::filesystem_error(
                "mkdtemp", base, std::error_code(errno, std::generic_category()));
        }
        path_ = pattern;
    }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A private home for one test: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point
// into a fresh temporary folder that is removed afterwards.
class TestHome {
  public:
    // Only the home folder itself is created. The data, configuration and cache folders are merely
    // named, which lets tests see whether the code under test makes them. XDG_DOCUMENTS_DIR is
    // cleared so that a value from outside or from an earlier test can't take effect.
    TestHome() : root_(folder_.path()) {
        home_ = root_ / "home";
        dataHome_ = home_ / ".local" / "share";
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
    std::filesystem::path appFolder() const { return dataHome_ / "com.dictova.macos"; }
    std::filesystem::path documents() const { return home_ / "Documents"; }

    // Makes missing parent folders first and replaces any earlier content.
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // A missing file reads as an empty string, so a test that must tell the two apart has to check
    // for existence itself.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

  private:
    // Must stay ahead of root_: members are initialized in the order they are declared, and root_
    // takes its value from this folder's path.
    TempFolder folder_;
    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path dataHome_;
};

}  // namespace dictova::testing
