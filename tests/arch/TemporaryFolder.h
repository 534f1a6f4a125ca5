// A fresh folder per test, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dictova::archtest {

// Each object deletes its folder when it ends, so copying is ruled out: a copy's end would remove
// the folder under the other one.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string and not a constant.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dictova-arch-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes can be read back at
    // once. Earlier content is dropped.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace dictova::archtest
