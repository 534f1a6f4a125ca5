// Recordings that Recordings would not take (a full disk, a file where the folder should be)
// wait where the recorder left them: in the login session's runtime folder, which is emptied at
// logout, or without one in the folder the recorder made for its run under TMPDIR. Their
// history entries name them there until they are moved in: at the next dictation whose
// recording is kept, once more at quit, and at the next start.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "arch/Shared.h"
#include "clients/transcript_persistence/TranscriptPersistenceClient.h"
#include "core/records/TranscriptionHistory.h"

namespace dictova::dictation {

// Moves the recordings of the history's waiting entries (AppFiles::isWaitingRecording) into
// Recordings, newest first, and points each entry at its new place; stops at the first one the
// disk still refuses. Only regular files of the user's own are moved. An entry deleted
// meanwhile takes its moved recording with it. Returns how many still wait.
std::size_t keepWaitingRecordings(const TranscriptPersistenceClient& persistence,
                                  const Shared<TranscriptionHistory>& history);

// Whether the last dictation's recording could not be kept in Recordings: the user hears of it
// once, not after every dictation while the disk stays full.
std::atomic<bool>& recordingKeepFailing();

// What the overlay says when the history document could not be written: that alone, or with
// the recording when that could not be kept either.
std::string_view historySaveFailureMessage();

// The last attempt at quit: the waiting recordings, then every document. Logs what could still
// not be written: the history entries missing from its file, other documents, and the
// recordings left waiting.
void saveBeforeQuit(const TranscriptPersistenceClient& persistence,
                    const Shared<TranscriptionHistory>& history);

}  // namespace dictova::dictation
