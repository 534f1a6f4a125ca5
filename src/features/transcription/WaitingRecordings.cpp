#include "features/transcription/WaitingRecordings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "core/common/ErrorCause.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "features/shared/SharedKeys.h"
#include "features/transcription/TranscriptionFeature.h"

namespace dictova::dictation {
namespace fs = std::filesystem;

namespace {

// How many of the entries in memory the history file on disk lacks: all of them when it cannot
// be read. Only a regular file of a document's size is read: at quit nothing waits on a FIFO
// or a device put where the history should be.
std::size_t entriesMissingFrom(const fs::path& file, const TranscriptionHistory& history) {
    std::unordered_set<Uuid> written;
    try {
        std::error_code unknown;
        if (!fs::is_regular_file(file, unknown) ||
            fs::file_size(file, unknown) > detail::maximumDocumentSize || unknown) {
            throw std::runtime_error("not a readable document");
        }
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        if (!bytes.empty()) {
            for (const Transcript& entry : historyFileCodec().decode(bytes).history) {
                written.insert(entry.id);
            }
        }
    } catch (const std::exception&) {
        written.clear();
    }
    std::size_t missing = 0;
    for (const Transcript& entry : history.history) {
        missing += written.contains(entry.id) ? 0 : 1;
    }
    return missing;
}

}  // namespace

std::atomic<bool>& recordingKeepFailing() {
    static std::atomic<bool> failing = false;
    return failing;
}

std::string_view historySaveFailureMessage() {
    return recordingKeepFailing().load()
               ? TranscriptionFeature::historyAndRecordingSaveFailedMessage
               : TranscriptionFeature::historySaveFailedMessage;
}

std::size_t keepWaitingRecordings(const TranscriptPersistenceClient& persistence,
                                  const Shared<TranscriptionHistory>& history) {
    // One at a time: two dictations finishing together would otherwise move the same files.
    static std::mutex* moving = new std::mutex();  // NOLINT: effects may still end during exit
    std::lock_guard lock(*moving);
    std::vector<Transcript> waiting;
    {
        const auto current = history.snapshot();
        for (const Transcript& entry : current->history) {
            if (AppFiles::isWaitingRecording(entry.audioPath)) {
                waiting.push_back(entry);
            }
        }
    }
    std::size_t moved = 0;
    std::size_t gone = 0;
    std::size_t foreign = 0;
    for (const Transcript& entry : waiting) {
        struct stat facts {};
        if (::lstat(entry.audioPath.c_str(), &facts) != 0) {
            // Emptied with the session it was recorded in: nothing left to keep.
            ++gone;
            continue;
        }
        if (!S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid()) {
            // Not a recording the recorder made: it stays where it is, and its entry with it.
            ++foreign;
            continue;
        }
        Transcript kept;
        try {
            kept = persistence.save(entry, entry.audioPath);
        } catch (const std::exception& error) {
            DictovaLog::transcription().error(
                "Could not move a waiting recording into Recordings: %{public}s",
                errorCause(error));
            break;
        }
        ++moved;
        bool listed = false;
        history.withLock([&](TranscriptionHistory& value) {
            for (Transcript& current : value.history) {
                if (current.id == entry.id && current.audioPath == entry.audioPath) {
                    current.audioPath = kept.audioPath;
                    listed = true;
                    break;
                }
            }
        });
        if (!listed) {
            try {
                persistence.deleteAudio(kept);
            } catch (const std::exception&) {
                // Its entry is gone all the same.
            }
        }
    }
    if (moved > 0) {
        DictovaLog::transcription().notice("Moved %ld waiting recording(s) into Recordings",
                                           static_cast<long>(moved));
    }
    return waiting.size() - moved - gone - foreign;
}

void saveBeforeQuit(const TranscriptPersistenceClient& persistence,
                    const Shared<TranscriptionHistory>& history) {
    const std::size_t waiting = keepWaitingRecordings(persistence, history);
    const fs::path historyFile = history.key();
    for (const fs::path& file : flushSharedWrites()) {
        if (file == historyFile) {
            DictovaLog::app().error(
                "Quitting with %ld history entries that could not be written to %{public}s",
                static_cast<long>(entriesMissingFrom(file, *history.snapshot())), file.filename());
        } else {
            DictovaLog::app().error("Quitting with changes that could not be written to %{public}s",
                                    file.filename());
        }
    }
    if (waiting > 0) {
        DictovaLog::app().error(
            "Quitting with %ld recording(s) that could not be moved into Recordings; they wait "
            "for the next start (in the session's runtime folder, until logout)",
            static_cast<long>(waiting));
    }
}

}  // namespace dictova::dictation
