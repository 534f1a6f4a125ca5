#pragma once

#include <filesystem>
#include <string_view>

namespace dictova::AppFiles {

inline constexpr std::string_view settingsFileName = "dictova_settings.json";
inline constexpr std::string_view historyFileName = "transcription_history.json";
inline constexpr std::string_view usageStatsFileName = "usage_stats.json";
inline constexpr std::string_view recordingsFolderName = "Recordings";

// The user's home folder: $HOME when it is an absolute path, else the password database.
// Throws std::filesystem::filesystem_error when neither gives one.
std::filesystem::path homeDirectory();

// The user's data folder ("Application Support"): $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share. Created when missing. Throws std::filesystem::filesystem_error.
std::filesystem::path userApplicationSupportDirectory();

// The application's own folder inside it, "com.dictova.macos", created with any missing
// parents. Throws std::filesystem::filesystem_error.
std::filesystem::path applicationSupportDirectory();

// The user's Documents folder: XDG_DOCUMENTS_DIR from the environment or from
// user-dirs.dirs, else ~/Documents. Never created here.
std::filesystem::path userDocumentsDirectory();

// Where a JSON document lives: the application folder, or Documents when that folder cannot
// be made. Copies a file an older version left in Documents first, when the target has none.
std::filesystem::path documentLocation(std::string_view fileName);

std::filesystem::path settingsFileURL();
std::filesystem::path historyFileURL();
std::filesystem::path usageStatsFileURL();

// Copies `legacy` to `target` when the legacy file exists and the target does not. The
// legacy file stays; failures are ignored (the target stays missing and the next call tries
// again).
void copyLegacyFileIfNeeded(const std::filesystem::path& legacy,
                            const std::filesystem::path& target) noexcept;

}  // namespace dictova::AppFiles
