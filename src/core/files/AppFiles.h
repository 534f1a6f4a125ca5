#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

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
// parents; the folder itself is made readable by its owner only (0700), since it holds what
// the user dictated. Throws std::filesystem::filesystem_error.
std::filesystem::path applicationSupportDirectory();

// Makes `folder` (and any missing parents, with the usual modes) and gives a folder it had to
// create the mode 0700. An existing folder keeps its mode. Throws
// std::filesystem::filesystem_error.
void createPrivateDirectories(const std::filesystem::path& folder);

// Closes what an older version left open to other users: the application folder and its
// Recordings become 0700, the files directly inside either 0600 (owner bits kept, links left
// alone). Returns what it changed; a failure on one item leaves the others to be done.
std::vector<std::filesystem::path> closeToOtherUsers(
    const std::filesystem::path& applicationFolder);

// Where the recorder leaves a finished recording until it is kept: "dictova" under
// $XDG_RUNTIME_DIR (a folder of the login session, emptied at logout), when that variable is an
// absolute path. A recording Recordings would not take (a full disk) waits there, named
// "dictova-recording-<id>.wav", until it can be moved.
std::optional<std::filesystem::path> waitingRecordingsFolder();
inline constexpr std::string_view waitingRecordingPrefix = "dictova-recording-";

// Without a runtime folder the recorder makes a folder of its own for each run, from this
// mkdtemp pattern, in temporaryDirectory(); its recordings wait there instead.
inline constexpr std::string_view runFolderPattern = "dictova-XXXXXX";

// $TMPDIR as an absolute path; /tmp when it is unset, empty or not a folder, as the C library's
// temporary files have it. A relative TMPDIR is resolved against the current folder, where the
// C library and mktemp make their files too: what is made there is then named by a path that
// stays right when it is written down and read back. Throws std::filesystem::filesystem_error
// when there is no current folder to resolve it against.
std::filesystem::path temporaryDirectory();

// Whether `folder` is one the recorder keeps recordings in: waitingRecordingsFolder(), or a
// folder made from runFolderPattern, by this run or an earlier one (under whatever TMPDIR it
// had), that is a real folder of this user's, closed to other users.
bool isRecorderFolder(const std::filesystem::path& folder);

// Whether `audioPath` is an absolute path naming a recording of the recorder's own naming
// directly inside one of its folders (isRecorderFolder): one that waits to be kept.
bool isWaitingRecording(const std::filesystem::path& audioPath);

// Removes a history entry's recording, and only that: `audioPath` must be an absolute path
// naming a regular file (or a link, which goes and its target stays) directly inside
// `recordingsFolder`, or a waiting recording of the recorder's own naming directly inside one
// of the recorder's folders (isRecorderFolder). History entries come from a file anyone could
// have edited, so anything else (a settings document, a model, a file in a subfolder, a folder,
// the recorder's working file) is refused. Throws std::filesystem::filesystem_error saying why
// nothing was removed; a missing file is no_such_file_or_directory.
void removeRecording(const std::filesystem::path& audioPath,
                     const std::filesystem::path& recordingsFolder);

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
