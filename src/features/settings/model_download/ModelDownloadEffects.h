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
#include "features/settings/model_download/DownloadGate.h"
#include "features/settings/model_download/ModelDownloadFeature.h"

namespace dictova::ModelDownloadEffects {

using Action = ModelDownloadFeature::Action;

// The recommendation and every offered model with its health, in the order the health checks
// finish; an empty list when the recommendation or the listing fails.
Effect<Action> fetch(TranscriptionClient client);

// Downloads `name`, reporting progress at most every progressInterval, then its completion.
// The gate is closed when the client's download has returned.
Effect<Action> download(TranscriptionClient client, std::string name,
                        std::shared_ptr<DownloadGate> gate, std::shared_ptr<Clock> clock);

// After a cancellation: waits for the cancelled download to return, removes what it left
// (errors ignored), then reloads the list.
Effect<Action> cleanUpAfterCancel(TranscriptionClient client, std::optional<std::string> name,
                                  std::shared_ptr<DownloadGate> gate);

// Deletes `name`; then reloads the list and the storage figures, or reports the failure.
Effect<Action> remove(TranscriptionClient client, std::string name);

// Opens the folder that holds `name` in the file manager, creating it first. Failures are
// not shown.
Effect<Action> openFolder(FileManagerClient fileManager, std::string name);

Effect<Action> storage();

}  // namespace dictova::ModelDownloadEffects
