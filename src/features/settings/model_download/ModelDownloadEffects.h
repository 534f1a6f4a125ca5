// The asynchronous work of the model-download feature. Each effect calls the transcription
// client and reports back as the feature's actions.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "arch/Clock.h"
#include "arch/Effect.h"
#include "clients/file_manager/FileManagerClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "features/settings/model_download/ModelDownloadFeature.h"
#include "features/settings/model_download/ModelFilesQueue.h"

namespace dictova::ModelDownloadEffects {

using Action = ModelDownloadFeature::Action;

// The recommendation and every offered model with its health, in the order the health checks
// finish; an empty list when the recommendation or the listing fails.
Effect<Action> fetch(TranscriptionClient client);

// The queue of a speech model's files: its downloads and the clean-ups after cancelling them.
std::shared_ptr<ModelFilesQueue::Place> joinModelQueue(const std::string& name);

// Downloads `name` once the work ahead in its queue is over, reporting progress at most every
// progressInterval, then its completion. Leaves the queue when the client's download returned.
Effect<Action> download(TranscriptionClient client, std::string name,
                        std::shared_ptr<ModelFilesQueue::Place> place,
                        std::shared_ptr<Clock> clock);

// After a cancellation: waits in the model's queue for the cancelled download to return,
// removes what it left (errors ignored), then reloads the list. Without a name (and a place)
// it only reloads.
Effect<Action> cleanUpAfterCancel(TranscriptionClient client, std::optional<std::string> name,
                                  std::shared_ptr<ModelFilesQueue::Place> place);

// Deletes `name`; then reloads the list and the storage figures, or reports the failure.
Effect<Action> remove(TranscriptionClient client, std::string name);

// Opens the folder that holds `name` in the file manager, creating it first. Failures are
// not shown.
Effect<Action> openFolder(FileManagerClient fileManager, std::string name);

Effect<Action> storage();

}  // namespace dictova::ModelDownloadEffects
