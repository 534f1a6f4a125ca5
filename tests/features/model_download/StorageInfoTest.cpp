/*
 * Checks how the disk space taken by models is measured and where models live. The size of a
 * folder is a recursive sum over its files, and the storage figure adds that sum up for three
 * model folders. The first two tests build real files under a SettingsHome and measure them, while
 * the last one only computes paths from a made-up root and touches no disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "features/model_download/SettingsHome.h"
#include "features/settings/model_download/StorageInfo.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using testing::SettingsHome;
using testing::writeFile;

TEST(StorageInfo, CountsVisibleRegularFilesOnly) {
    SettingsHome home;
    const fs::path models = home.root() / "models";
    fs::create_directories(models / "small" / "nested");
    fs::create_directories(models / ".cache");
    // The sizes differ so that a wrong total points at the file behind it: 1000 + 20 gives the
    // expected 1020, while counting .partial as well would give 1520 and the .cache folder 1720.
    writeFile(models / "small" / "model.bin", std::string(1000, 'm'));
    writeFile(models / "small" / "nested" / "vocab.json", std::string(20, 'v'));
    writeFile(models / "small" / ".partial", std::string(500, 'h'));
    writeFile(models / ".cache" / "download.bin", std::string(700, 'c'));
    // Links are neither counted nor followed, even when they lead to big files elsewhere.
    const fs::path outside = home.root() / "outside";
    fs::create_directories(outside);
    writeFile(outside / "big.bin", std::string(5000, 'o'));
    fs::create_symlink(outside / "big.bin", models / "small" / "link.bin");
    fs::create_directory_symlink(outside, models / "linked-folder");

    EXPECT_EQ(StorageInfo::directorySize(models), 1020u);
    // A missing folder and a path that names a file both measure 0 instead of failing.
    EXPECT_EQ(StorageInfo::directorySize(models / "missing"), 0u);
    EXPECT_EQ(StorageInfo::directorySize(models / "small" / "model.bin"), 0u);
}

TEST(StorageInfo, SumsTheThreeModelFolders) {
    SettingsHome home;
    EXPECT_EQ(StorageInfo::computeStorageInfo().modelsBytes, 0u);
    EXPECT_GT(StorageInfo::computeStorageInfo().diskAvailable, 0u);

    auto put = [](const fs::path& file, std::size_t bytes) {
        fs::create_directories(file.parent_path());
        writeFile(file, std::string(bytes, 'x'));
    };
    // Sizes 100, 10 and 1 give each folder its own decimal digit, so 111 proves that each was
    // counted exactly once. Counting the settings file too would give 161.
    put(home.dataHome() / "GGML" / "Models" / "parakeet" / "model.gguf", 100);
    put(home.appFolder() / "models" / "small" / "model.bin", 10);
    put(home.appFolder() / "llm-models" / "qwen" / "model.gguf", 1);
    put(home.appFolder() / "dictova_settings.json", 50);  // not a model
    EXPECT_EQ(StorageInfo::computeStorageInfo().modelsBytes, 111u);
}

TEST(StorageInfo, ModelFolders) {
    const fs::path support = "/data";
    struct Case {
        const char* name;
        fs::path folder;
    };
    // The four names ending in "-coreml" share one folder outside the app's own. The whisper name
    // and even an empty name resolve to the app's models folder.
    const Case cases[] = {
        {"parakeet-tdt-0.6b-v3-coreml", "/data/GGML/Models"},
        {"parakeet-tdt-0.6b-v2-coreml", "/data/GGML/Models"},
        {"qwen3-asr-0.6b-coreml", "/data/GGML/Models"},
        {"qwen3-asr-0.6b-int8-coreml", "/data/GGML/Models"},
        {"openai_whisper-small", "/data/com.dictova.macos/models"},
        {"", "/data/com.dictova.macos/models"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorageInfo::modelFolder(support, c.name), c.folder);
    }
}

}  // namespace
}  // namespace dictova
