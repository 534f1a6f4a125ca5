// Shared by the Parakeet and Qwen3 client tests: a private home whose cache folders the
// clients search, and a stand-in for the model hub's download.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "clients/speech_models/SpeechModelDownload.h"

#include "core/values/Progress.h"
#include "support/TemporaryFolder.h"

namespace dictova::test {

namespace fs = std::filesystem;

// HOME, XDG_DATA_HOME and XDG_CACHE_HOME in a fresh folder. The cache home is a folder of
// its own, so the four cache roots are four different folders.
class SpeechModelHome {
  public:
    SpeechModelHome() {
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
        fs::create_directories(home());
    }

    fs::path home() const { return folder_.path() / "home"; }
    fs::path dataHome() const { return folder_.path() / "data"; }
    fs::path cacheHome() const { return folder_.path() / "xdg-cache"; }
    fs::path appCache() const { return dataHome() / "com.dictova.macos" / "cache"; }
    fs::path homeCache() const { return home() / ".cache"; }
    const fs::path& root() const { return folder_.path(); }

    // Empties the home again: the data folder and every cache root.
    void clear() const {
        fs::remove_all(cacheHome());
        fs::remove_all(dataHome());
        fs::remove_all(homeCache());
    }

    // A file of `bytes` bytes at `path`, with its folders.
    static void makeFile(const fs::path& path, std::size_t bytes = 16) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'm');
    }

  private:
    testing::TemporaryFolder folder_;
};

// Runs `call` and checks that it throws `Error` with this domain, code and message.
template <class Error, class F>
void expectCodedError(F&& call, typename Error::Code code, const std::string& domain,
                      const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "expected " << message;
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), domain);
        EXPECT_EQ(e.errorCode(), code);
        EXPECT_EQ(e.what(), message);
    }
}

// Stands in for the model hub: every request is kept; `fill` puts the files in place.
class FakeDownload {
  public:
    using Fill = std::function<void(const SpeechModelDownloadRequest&)>;

    explicit FakeDownload(Fill fill) : fill_(std::move(fill)) {}

    SpeechModelDownload function() {
        return [this](const SpeechModelDownloadRequest& request) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            fill_(request);
        };
    }

    std::vector<SpeechModelDownloadRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    Fill fill_;
    mutable std::mutex mutex_;
    std::vector<SpeechModelDownloadRequest> requests_;
};

// Grows `folder` by `chunk` bytes every `pause`, `steps` times, in a visible partial file,
// as a download in progress does; the caller then puts the real files in place.
inline void growFolder(const fs::path& folder, int steps, std::size_t chunk,
                       std::chrono::milliseconds pause) {
    fs::create_directories(folder);
    std::ofstream partial(folder / "download.part", std::ios::binary);
    for (int i = 0; i < steps; ++i) {
        partial << std::string(chunk, 'd') << std::flush;
        std::this_thread::sleep_for(pause);
    }
    partial.close();
    fs::remove(folder / "download.part");
}

// The hub for a client under test: it copies a generated model file in place of each requested
// file (`source` names it), after growing the folder a little when `grow` is set, or fails as
// an unreachable hub does when `fail` is set.
class GeneratedModelDownload : public FakeDownload {
  public:
    explicit GeneratedModelDownload(std::function<fs::path(const std::string& file)> source)
        : FakeDownload([this](const SpeechModelDownloadRequest& request) { fill(request); }),
          source_(std::move(source)) {}

    std::atomic<bool> grow = false;
    std::atomic<bool> fail = false;

  private:
    void fill(const SpeechModelDownloadRequest& request) {
        if (grow)
            growFolder(request.folder, 4, 1000, std::chrono::milliseconds(300));
        if (fail)
            throw std::runtime_error("The hub is unreachable");
        fs::create_directories(request.folder);
        for (const auto& file : request.files)
            fs::copy_file(source_(file), request.folder / file);
    }

    std::function<fs::path(const std::string&)> source_;
};

// Every completed-unit count a load reports, in order.
class ProgressLog {
  public:
    ProgressCallback callback() {
        return [this](const Progress& progress) {
            std::lock_guard lock(mutex_);
            EXPECT_EQ(progress.totalUnitCount, 100);
            units_.push_back(progress.completedUnitCount);
        };
    }
    std::vector<std::int64_t> units() const {
        std::lock_guard lock(mutex_);
        return units_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::int64_t> units_;
};

// 1 first, 100 last, and at least one estimate between, each from 5 to 95 and never falling
// while the folder only grows.
inline void expectLoadProgress(const std::vector<std::int64_t>& units) {
    ASSERT_GE(units.size(), 3u) << ::testing::PrintToString(units);
    EXPECT_EQ(units.front(), 1);
    EXPECT_EQ(units.back(), 100);
    for (std::size_t i = 1; i + 1 < units.size(); ++i) {
        EXPECT_GE(units[i], 5) << ::testing::PrintToString(units);
        EXPECT_LE(units[i], 95) << ::testing::PrintToString(units);
        if (i > 1) {
            EXPECT_GE(units[i], units[i - 1]) << ::testing::PrintToString(units);
        }
    }
}

}  // namespace dictova::test
