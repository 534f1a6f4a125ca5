/*
 * Builds the effects behind the model list: fetching, downloading, deleting, cleaning up, opening
 * a folder and measuring storage. Each function only packages the work; when the effect runs, it
 * calls the client or the file system and mostly reports back by sending actions. Work on a
 * model's files can be put in order through a queue place from joinModelQueue, which download and
 * cleanUpAfterCancel wait on first and give up at the end.
 */
#include "features/settings/model_download/ModelDownloadEffects.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/files/AppFiles.h"
#include "features/settings/model_download/StorageInfo.h"

namespace dictova::ModelDownloadEffects {

using Feature = ModelDownloadFeature;

namespace {

// The health of every name, each checked on a thread of its own; results in finishing order.
std::vector<ModelInfo> checkHealth(const TranscriptionClient& client,
                                   const std::vector<std::string>& names) {
    std::mutex mutex;
    std::vector<ModelInfo> results;
    {
        // The inner block matters: leaving it destroys the jthreads, which joins them. Only then
        // is results complete, and the references captured by the threads stay valid until that
        // point.
        std::vector<std::jthread> checks;
        checks.reserve(names.size());
        for (const auto& name : names) {
            checks.emplace_back([&client, &mutex, &results, name] {
                ModelHealthStatus health = ModelHealthStatus::notDownloaded();
                try {
                    health = client.validateModelHealth(name);
                } catch (const std::exception& error) {
                    // The check reports problems as a health value; an error is one too.
                    health = ModelHealthStatus::failed(error.what());
                }
                // Taken after the health check, so the slow part runs in parallel and only the
                // append is serialised.
                std::lock_guard lock(mutex);
                results.push_back(ModelInfo{name, std::move(health)});
            });
        }
    }
    return results;
}

// Leaves the queue when the work is over, whichever way it ends.
struct LeaveAtEnd {
    // May be null, in which case there is nothing to leave.
    std::shared_ptr<ModelFilesQueue::Place> place;
    ~LeaveAtEnd() {
        if (place) {
            place->leave();
        }
    }
};

}  // namespace

Effect<Action> fetch(TranscriptionClient client) {
    return Effect<Action>::run([client](Send<Action> send, std::stop_token) {
        std::string recommended;
        std::vector<std::string> names;
        try {
            recommended = client.getRecommendedModels().defaultModel;
            names = client.getAvailableModels();
        } catch (const std::exception&) {
            // If either call fails, an empty result is still sent, so the receiver gets an answer.
            // Errors from single health checks do not end up here, since checkHealth turns them
            // into health values.
            send(Feature::ModelsLoaded{"", {}});
            return;
        }
        send(Feature::ModelsLoaded{std::move(recommended), checkHealth(client, names)});
    });
}

std::shared_ptr<ModelFilesQueue::Place> joinModelQueue(const std::string& name) {
    // The key depends only on the model name, so work on the same model meets under the same key:
    // name "a" gives "speech/a".
    return ModelFilesQueue::join("speech/" + name);
}

Effect<Action> download(TranscriptionClient client, std::string name,
                        std::shared_ptr<ModelFilesQueue::Place> place,
                        std::shared_ptr<Clock> clock) {
    return Effect<Action>::run(
        [client, name, place, clock](Send<Action> send, std::stop_token stop) {
            // Declared before the wait, so the place is given up even when the stop request ends
            // the wait.
            LeaveAtEnd leaveAtEnd{place};
            // A cancelled download of this model may still be returning, its clean-up behind it.
            if (!place->waitForTurn(stop)) {
                return;
            }

            struct Throttle {
                std::mutex mutex;
                std::optional<Clock::Instant> lastSent;
            };
            // Held by shared_ptr because copies of the callback must share one lastSent, and a
            // mutex cannot be copied.
            auto throttle = std::make_shared<Throttle>();
            const ProgressCallback progress = [send, clock, throttle](const Progress& report) {
                const double fraction = report.fractionCompleted();
                {
                    std::lock_guard lock(throttle->mutex);
                    const auto now = clock->now();
                    // The first report, a report at least progressInterval after the last one
                    // sent, and a finished one get through. A 0.5 arriving right after a sent 0.49
                    // is dropped, while 1.0 is sent at once.
                    const bool due = !throttle->lastSent ||
                                     now - *throttle->lastSent >= Feature::progressInterval ||
                                     fraction >= 1.0;
                    if (!due) {
                        return;
                    }
                    throttle->lastSent = now;
                }
                // Sent after the lock is released, so delivering an action does not hold up other
                // reports.
                send(Feature::DownloadProgress{fraction});
            };
            try {
                client.downloadModel(name, progress, stop);
            } catch (...) {
                // Once cancelled, Send delivers nothing, so a late error stays unseen.
                send(Feature::DownloadCompleted{
                    Outcome<std::string>::failure(ErrorInfo::fromCurrentException())});
                return;
            }
            send(Feature::DownloadCompleted{Outcome<std::string>::success(name)});
        });
}

// Both optional inputs may be missing: without a place there is no waiting, and without a name
// nothing is deleted but the list is still refreshed.
Effect<Action> cleanUpAfterCancel(TranscriptionClient client, std::optional<std::string> name,
                                  std::shared_ptr<ModelFilesQueue::Place> place) {
    return Effect<Action>::run([client, name, place](Send<Action> send, std::stop_token stop) {
        LeaveAtEnd leaveAtEnd{place};
        // If the stop request comes before the turn, neither the deletion nor the refresh takes
        // place.
        if (place && !place->waitForTurn(stop)) {
            return;
        }
        if (name) {
            try {
                client.deleteModel(*name);
            } catch (const std::exception&) {
                // A partial model that could not be removed shows up as incomplete in the list.
            }
        }
        send(Feature::FetchModels{});
    });
}

// A failed deletion is reported as a failed DownloadCompleted, the same action a failed download
// sends. Only a successful one refreshes the list and the storage figures.
Effect<Action> remove(TranscriptionClient client, std::string name) {
    return Effect<Action>::run([client, name](Send<Action> send, std::stop_token) {
        try {
            client.deleteModel(name);
        } catch (...) {
            send(Feature::DownloadCompleted{
                Outcome<std::string>::failure(ErrorInfo::fromCurrentException())});
            return;
        }
        send(Feature::FetchModels{});
        send(Feature::RefreshStorageInfo{});
    });
}

Effect<Action> openFolder(FileManagerClient fileManager, std::string name) {
    return Effect<Action>::run([fileManager, name](Send<Action>, std::stop_token) {
        try {
            const auto folder =
                StorageInfo::modelFolder(AppFiles::userApplicationSupportDirectory(), name);
            // Creates the folder first so that there is something to show before any download; an
            // existing folder is not an error.
            std::filesystem::create_directories(folder);
            fileManager.showFolder(folder);
        } catch (const std::exception&) {
            // Nothing to show the user: the folder simply does not open.
        }
    });
}

Effect<Action> storage() {
    return Effect<Action>::run([](Send<Action> send, std::stop_token) {
        // Computed when the effect runs, not when it is built.
        const auto figures = StorageInfo::computeStorageInfo();
        send(Feature::StorageInfoLoaded{figures.modelsBytes, figures.diskAvailable});
    });
}

}  // namespace dictova::ModelDownloadEffects
