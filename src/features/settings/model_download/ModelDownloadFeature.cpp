/*
 * Runs the speech-model section of Settings: every action goes through reduce, which picks the
 * matching `on` overload to change the state and return the effect that does the slow work. Those
 * effects report back as further actions; a download sends its progress, then a completion, which
 * in turn asks for a fresh list. activeDownloadID is set from start to completion or cancellation,
 * and while it is set no second download or deletion starts. Settings and bootstrap state are
 * shared with the rest of the program, so they are written under withLock, and
 * syncModelBootstrapState follows a change of the selection.
 */
#include "features/settings/model_download/ModelDownloadFeature.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "core/catalog/ModelPatternMatcher.h"
#include "core/common/InterfaceText.h"
#include "core/records/DownloadErrorMessage.h"
#include "core/records/ParakeetModel.h"
#include "core/records/Qwen3Model.h"
#include "features/settings/model_download/CuratedCatalog.h"
#include "features/settings/model_download/ModelDownloadEffects.h"
#include "features/settings/model_download/SystemLanguage.h"

namespace dictova {

// Written out by hand, so a field added to State must be added here too, or two states that differ
// only in it compare equal.
bool operator==(const ModelDownloadFeature::State& a, const ModelDownloadFeature::State& b) {
    return a.dictovaSettings.get() == b.dictovaSettings.get() &&
           a.modelBootstrapState.get() == b.modelBootstrapState.get() &&
           a.availableModels == b.availableModels && a.curatedModels == b.curatedModels &&
           a.recommendedModel == b.recommendedModel && a.showAllModels == b.showAllModels &&
           a.isDownloading == b.isDownloading && a.downloadProgress == b.downloadProgress &&
           a.downloadError == b.downloadError && a.failedModelName == b.failedModelName &&
           a.downloadingModelName == b.downloadingModelName &&
           a.activeDownloadID == b.activeDownloadID && a.modelsUsedBytes == b.modelsUsedBytes &&
           a.diskAvailableBytes == b.diskAvailableBytes;
}

bool ModelDownloadFeature::State::isSelectedModelDownloaded() const {
    const std::string selected = dictovaSettings.get().selectedModel;
    for (const auto& model : availableModels) {
        if (model.name == selected) {
            // The first entry with the name decides, which is enough because the list holds one
            // entry per name.
            return model.healthStatus.is<ModelHealthStatus::Downloaded>();
        }
    }
    return false;
}

bool ModelDownloadFeature::State::hasDownloadedModel() const {
    for (const auto& model : availableModels) {
        if (model.healthStatus.is<ModelHealthStatus::Downloaded>()) {
            return true;
        }
    }
    return false;
}

namespace {

using Feature = ModelDownloadFeature;
using Action = Feature::Action;
using State = Feature::State;

bool isDownloaded(const ModelHealthStatus& health) {
    return health.is<ModelHealthStatus::Downloaded>();
}

bool contains(const std::vector<ModelInfo>& models, std::string_view name) {
    return std::any_of(models.begin(), models.end(),
                       [&](const ModelInfo& model) { return model.name == name; });
}

// The matcher sees only the name and whether the model is on disk, in list order; any other
// health, such as a partial download, counts as not on disk.
std::vector<ModelPatternMatcher::Candidate> candidatesOf(const std::vector<ModelInfo>& models) {
    std::vector<ModelPatternMatcher::Candidate> candidates;
    candidates.reserve(models.size());
    for (const auto& model : models) {
        candidates.push_back({model.name, isDownloaded(model.healthStatus)});
    }
    return candidates;
}

// A single "*" or "?" anywhere is enough: "base*" is a pattern, "base" is a plain name.
bool isPattern(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// The selected model, for the actions that may only start while no download runs; none while
// one runs or when no model is selected.
std::optional<std::string> selectedModelWhileIdle(const State& state) {
    if (state.activeDownloadID) {
        return std::nullopt;
    }
    std::string name = state.dictovaSettings.get().selectedModel;
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

// The client's list keyed by name: a repeated name keeps its first entry.
std::vector<ModelInfo> uniqueByName(const std::vector<ModelInfo>& models) {
    std::vector<ModelInfo> unique;
    std::set<std::string> seen;
    for (const auto& model : models) {
        // insert reports true only the first time a name is seen, so [a, b, a] becomes [a, b] with
        // the order kept.
        if (seen.insert(model.name).second) {
            unique.push_back(model);
        }
    }
    return unique;
}

Effect<Action> on(State&, const Feature::Binding&, const Dependencies&) {
    // The binding step has already written the field.
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::SelectModel& action, const Dependencies&) {
    // A name the matcher cannot resolve is selected as it stands, so a model that is not listed
    // yet can still be chosen.
    auto resolved = ModelPatternMatcher::resolve(action.name, candidatesOf(state.availableModels))
                        .value_or(action.name);
    // Looked up by the name as it was asked for, not the resolved one, because catalogue rows are
    // keyed by internalName, which may itself be a pattern. Without a row the repo stays empty and
    // clears that of the previous selection.
    std::optional<std::string> repo;
    for (const auto& row : state.curatedModels) {
        if (row.internalName == action.name) {
            repo = row.repo;
            break;
        }
    }
    // Both fields change under one lock, so no reader sees the new model paired with the old repo.
    state.dictovaSettings.withLock([&](DictovaSettings& settings) {
        settings.selectedModel = resolved;
        settings.selectedModelRepo = repo;
    });
    Feature::syncModelBootstrapState(state);
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::ModelsLoaded& action, const Dependencies&) {
    // Kept apart from the list shown: patterns and catalogue health further down are judged by
    // what the client reported, not by the placeholder entries added here.
    const std::vector<ModelInfo> delivered = uniqueByName(action.available);
    std::vector<ModelInfo> models = delivered;
    // The built-in names always stand in the list: Qwen3 first, then Parakeet, in case order.
    std::vector<std::string> builtIns;
    for (auto model : Qwen3Models::allCases) {
        builtIns.emplace_back(rawValue(model));
    }
    for (auto model : ParakeetModels::allCases) {
        builtIns.emplace_back(rawValue(model));
    }
    // Collected first and inserted as one block, since inserting one by one at the front would
    // reverse them. With built-ins q1, q2, p1 and a delivered list [x, q2], the result is [q1, p1,
    // x, q2]: a built-in the client delivered keeps its place and its health.
    std::vector<ModelInfo> missing;
    for (const auto& name : builtIns) {
        if (!contains(models, name)) {
            missing.push_back(ModelInfo{name, ModelHealthStatus::notDownloaded()});
        }
    }
    models.insert(models.begin(), missing.begin(), missing.end());
    for (const auto& row : CuratedCatalog::loadCuratedModels()) {
        // Rows without a repo are not added. The check runs against the growing list, which keeps
        // the names unique.
        if (row.repo && !contains(models, row.internalName)) {
            models.push_back(ModelInfo{row.internalName, ModelHealthStatus::notDownloaded()});
        }
    }

    const std::string candidate = Feature::languageRecommendation(
        state.dictovaSettings.get().outputLanguage, SystemLanguage::currentLanguageCode());
    // The suggestion for the language wins only if it is in the list just built; otherwise the
    // client's own recommendation stands, and that may be empty.
    state.recommendedModel = contains(models, candidate) ? candidate : action.recommended;
    state.availableModels = std::move(models);

    const std::string selected = state.dictovaSettings.get().selectedModel;
    // A selected pattern is replaced by the concrete model it resolves to; if nothing delivered
    // fits, the pattern stays selected and the next load tries again.
    if (isPattern(selected)) {
        if (auto resolved = ModelPatternMatcher::resolve(selected, candidatesOf(delivered))) {
            state.dictovaSettings.withLock(
                [&](DictovaSettings& settings) { settings.selectedModel = *resolved; });
        }
    }

    auto curated = CuratedCatalog::loadCuratedModels();
    for (auto& row : curated) {
        // Reset first, so a row that no delivered model matches reads as not downloaded whatever
        // the catalogue gave it.
        row.healthStatus = ModelHealthStatus::notDownloaded();
        for (const auto& model : delivered) {
            if (ModelPatternMatcher::matches(row.internalName, model.name)) {
                row.healthStatus = model.healthStatus;
                break;
            }
        }
    }
    state.curatedModels = std::move(curated);

    Feature::syncModelBootstrapState(state);

    // The first-run choice follows the language until a model is on disk. It waits while a
    // download runs: moving the selection then would leave the running download unselected.
    if (!state.hasDownloadedModel() && !state.dictovaSettings.get().hasCompletedModelBootstrap &&
        !state.isDownloading) {
        const std::string firstRun = state.recommendedModel.empty()
                                         ? state.dictovaSettings.get().selectedModel
                                         : state.recommendedModel;
        // With neither a recommendation nor a selection there is nothing to choose, and the
        // settings stay as they are.
        if (!firstRun.empty()) {
            state.dictovaSettings.withLock(
                [&](DictovaSettings& settings) { settings.selectedModel = firstRun; });
            // The selection has moved since the sync above, so the shared state has to be brought
            // in line once more.
            Feature::syncModelBootstrapState(state);
        }
    }
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::DownloadProgress& action, const Dependencies&) {
    state.downloadProgress = action.fraction;
    // The user may select another model while this one downloads; the shared progress then stays
    // untouched, as it speaks for the selection. After a cancellation the name is empty, so a late
    // report does not reach it either.
    if (state.downloadingModelName &&
        *state.downloadingModelName == state.dictovaSettings.get().selectedModel) {
        state.modelBootstrapState.withLock(
            [&](ModelBootstrapState& bootstrap) { bootstrap.progress = action.fraction; });
    }
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::DownloadCompleted& action,
                  const Dependencies& dependencies) {
    // Read before the reset below, because a failure still needs the name. A failed deletion also
    // arrives here, with no download running, and so leaves failedModelName empty.
    const auto previous = state.downloadingModelName;
    state.isDownloading = false;
    state.downloadingModelName.reset();
    state.activeDownloadID.reset();

    // Doubles as the outcome for the shared state below: empty means success.
    std::optional<std::string> message;
    if (!action.result.isSuccess()) {
        message =
            downloadErrorMessage(action.result.error(), dependencies.get<InterfaceTexts>().lookup);
        state.downloadError = message;
        state.failedModelName = previous;
    } else {
        const std::string& name = action.result.value();
        // Both lists are marked at once, so the model shows as downloaded before the reload
        // arrives. Names are compared exactly here; a row whose pattern merely matches gets its
        // health from the reload.
        for (auto& model : state.availableModels) {
            if (model.name == name) {
                model.healthStatus = ModelHealthStatus::downloaded();
                break;
            }
        }
        for (auto& row : state.curatedModels) {
            if (row.internalName == name) {
                row.healthStatus = ModelHealthStatus::downloaded();
                break;
            }
        }
        // Ends the first-run choice in ModelsLoaded, which from now on leaves the user's selection
        // alone.
        state.dictovaSettings.withLock(
            [](DictovaSettings& settings) { settings.hasCompletedModelBootstrap = true; });
        state.downloadError.reset();
        state.failedModelName.reset();
    }
    state.modelBootstrapState.withLock([&](ModelBootstrapState& bootstrap) {
        bootstrap.isModelReady = !message.has_value();
        bootstrap.lastError = message;
        bootstrap.progress = message ? 0.0 : 1.0;
    });
    Feature::syncModelBootstrapState(state);
    // Sent after a failure too, so the lists show what is really on disk.
    return Effect<Action>::send(Feature::FetchModels{});
}

Effect<Action> on(State& state, const Feature::StorageInfoLoaded& action, const Dependencies&) {
    state.modelsUsedBytes = action.modelsBytes;
    state.diskAvailableBytes = action.diskAvailable;
    return Effect<Action>::none();
}

Effect<Action> on(State&, const Feature::FetchModels&, const Dependencies& dependencies) {
    return ModelDownloadEffects::fetch(dependencies.get<TranscriptionClient>());
}

Effect<Action> on(State& state, const Feature::ToggleModelDisplay&, const Dependencies&) {
    state.showAllModels = !state.showAllModels;
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::DownloadSelectedModel&,
                  const Dependencies& dependencies) {
    // One download at a time: a second one would lose the first one's identifier, and with it
    // the only way to cancel it, and the first completion would end the second's state.
    const auto selected = selectedModelWhileIdle(state);
    if (!selected) {
        return Effect<Action>::none();
    }
    const std::string& name = *selected;
    const Uuid id = dependencies.uuid();
    state.downloadError.reset();
    state.failedModelName.reset();
    state.isDownloading = true;
    state.downloadingModelName = name;
    // CancelDownload builds its CancelID from this same value, so it must be the identifier the
    // effect below is tagged with.
    state.activeDownloadID = id;
    const std::string display = Feature::displayName(name, state.curatedModels);
    state.modelBootstrapState.withLock([&](ModelBootstrapState& bootstrap) {
        bootstrap.modelIdentifier = name;
        bootstrap.modelDisplayName = display;
        bootstrap.isModelReady = false;
        bootstrap.progress = 0.0;
        bootstrap.lastError.reset();
    });
    // The place in the queue is taken now, not when the effect runs, so the order of work on the
    // files follows the order of the actions.
    return ModelDownloadEffects::download(dependencies.get<TranscriptionClient>(), name,
                                          ModelDownloadEffects::joinModelQueue(name),
                                          dependencies.clock())
        .cancellable(CancelID(id.string()));
}

Effect<Action> on(State& state, const Feature::CancelDownload&, const Dependencies& dependencies) {
    if (!state.activeDownloadID) {
        return Effect<Action>::none();
    }
    // Copied before the state is cleared, since both the cancellation and the clean-up need them.
    // Clearing at once lets the user start again while the old transfer is still winding down.
    const Uuid id = *state.activeDownloadID;
    const auto name = state.downloadingModelName;
    state.isDownloading = false;
    state.downloadingModelName.reset();
    state.activeDownloadID.reset();
    state.modelBootstrapState.withLock([](ModelBootstrapState& bootstrap) {
        bootstrap.isModelReady = false;
        bootstrap.progress = 0.0;
        bootstrap.lastError = interfaceText("Download cancelled");
    });
    // The clean-up queues behind the cancelled download, ahead of any download started again.
    auto place = name ? ModelDownloadEffects::joinModelQueue(*name) : nullptr;
    return Effect<Action>::merge(
        Effect<Action>::cancel(CancelID(id.string())),
        ModelDownloadEffects::cleanUpAfterCancel(dependencies.get<TranscriptionClient>(), name,
                                                 std::move(place)));
}

Effect<Action> on(State& state, const Feature::DeleteSelectedModel&,
                  const Dependencies& dependencies) {
    // A failed deletion reports through the download's completion, which would end the state
    // of a running download; deleting waits until no download runs.
    const auto selected = selectedModelWhileIdle(state);
    if (!selected) {
        return Effect<Action>::none();
    }
    // Withdrawn before the deletion begins, so dictation is not told it may start on files that
    // are about to go.
    state.modelBootstrapState.withLock(
        [](ModelBootstrapState& bootstrap) { bootstrap.isModelReady = false; });
    return ModelDownloadEffects::remove(dependencies.get<TranscriptionClient>(), *selected);
}

Effect<Action> on(State& state, const Feature::OpenModelLocation&,
                  const Dependencies& dependencies) {
    return ModelDownloadEffects::openFolder(dependencies.get<FileManagerClient>(),
                                            state.dictovaSettings.get().selectedModel);
}

Effect<Action> on(State&, const Feature::RefreshStorageInfo&, const Dependencies&) {
    return ModelDownloadEffects::storage();
}

}  // namespace

Effect<ModelDownloadFeature::Action> ModelDownloadFeature::reduce(
    State& state, const Action& action, const Dependencies& dependencies) {
    // The overload for bindings only gets a const action and returns no effect, so the write
    // happens here, ahead of the dispatch. Overloads are chosen at compile time: a new alternative
    // in Action does not build until it has its own `on`.
    if (const auto* binding = std::get_if<Binding>(&action)) {
        binding->apply(state);
    }
    return std::visit([&](const auto& value) { return on(state, value, dependencies); }, action);
}

// A failure with domain "net", code 7 and description "timeout" prints as
// "downloadCompleted(failure: net 7 timeout)".
std::ostream& operator<<(std::ostream& out, const ModelDownloadFeature::DownloadCompleted& action) {
    if (action.result.isSuccess()) {
        return out << "downloadCompleted(success: " << action.result.value() << ")";
    }
    const auto& error = action.result.error();
    return out << "downloadCompleted(failure: " << error.domain << " " << error.code << " "
               << error.description << ")";
}

}  // namespace dictova
