/*
 * Lists the recogniser's languages, downloads and releases their packs, and stores the chosen
 * language in the shared settings. reduce hands each action to the `on` overload for its type,
 * which changes the state at once and returns an effect for the client calls that load the list or
 * move a pack. Those effects never touch the state: they report back with a further action. Task
 * leads to RefreshLocales and that to LocalesLoaded or LocalesLoadFailed; a pack operation that
 * succeeds also ends in RefreshLocales, so statuses and slot counts come from the client again.
 */
#include "features/settings/system_asr/SystemASRFeature.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "clients/system_transcription/SystemTranscriptionClient.h"
#include "core/log/DictovaLog.h"
#include "features/settings/system_asr/LocaleNames.h"

namespace dictova {

// Written out by hand because the settings are compared through get(). A field added to State has
// to be added here too, or two states that differ only in it compare equal.
bool operator==(const SystemASRFeature::State& a, const SystemASRFeature::State& b) {
    return a.dictovaSettings.get() == b.dictovaSettings.get() && a.locales == b.locales &&
           a.isLoading == b.isLoading && a.downloadingLocaleID == b.downloadingLocaleID &&
           a.downloadError == b.downloadError && a.reservedCount == b.reservedCount &&
           a.maxReserved == b.maxReserved && a.engineType == b.engineType;
}

namespace {

using Feature = SystemASRFeature;
using Action = Feature::Action;
using State = Feature::State;

const Logger& log() {
    return DictovaLog::systemASR();
}

// The pointer leads into state.locales and is good only until that list is replaced, so callers
// copy what an effect needs. Null means the id is not in the loaded list, which includes every id
// before the first load.
const SystemLocaleInfo* findRow(const State& state, const std::string& id) {
    for (const auto& row : state.locales) {
        if (row.id() == id) {
            return &row;
        }
    }
    return nullptr;
}

// An empty string in the settings counts as no choice, just like an absent value.
bool hasChosenLanguage(const DictovaSettings& settings) {
    return settings.systemTranscriptionLocale && !settings.systemTranscriptionLocale->empty();
}

Effect<Action> loadEffect(SystemTranscriptionClient client) {
    return Effect<Action>::run([client](Send<Action> send, std::stop_token) {
        std::vector<SystemASRLocaleStatus> statuses;
        std::vector<Locale> reserved;
        int maximum = 0;
        SystemASREngineType engine = SystemASREngineType::unavailable;
        // All four answers are gathered before anything is sent, so the state receives either a
        // complete set or an error, never a new list with old slot counts.
        try {
            statuses = client.assetStatus(client.supportedLocales());
            reserved = client.reservedLocales();
            maximum = client.maximumReservedLocales();
            engine = client.engineType();
        } catch (const std::exception& error) {
            // Without this the list would show its spinner for ever.
            log().error("Loading the language list failed: %s", std::string(error.what()));
            send(Feature::LocalesLoadFailed{error.what()});
            return;
        }
        std::vector<SystemLocaleInfo> rows;
        rows.reserve(statuses.size());
        for (const auto& [locale, status] : statuses) {
            rows.push_back(
                SystemLocaleInfo{locale, LocaleNames::ownDisplayName(locale.identifier), status});
        }
        // LocalesLoaded stores the rows as they come, so the order promised for State::locales is
        // made here.
        LocaleNames::sortByDisplayName(rows);
        send(Feature::LocalesLoaded{std::move(rows), engine, static_cast<int>(reserved.size()),
                                    maximum});
    });
}

// Runs `operation` on the row's locale and reports how it ended.
template <class Completed, class Operation>
Effect<Action> packEffect(Operation operation, Locale locale, std::string id) {
    // The captures are copies: the locale comes from a row of state.locales, which a later load
    // replaces.
    return Effect<Action>::run([operation, locale, id](Send<Action> send, std::stop_token) {
        try {
            operation(locale);
        } catch (...) {
            // fromCurrentException needs the exception still in flight, so it is called inside the
            // handler. Catching everything means that an operation throwing some other type also
            // ends in a Completed action.
            send(Completed{id, Outcome<Done>::failure(ErrorInfo::fromCurrentException())});
            return;
        }
        send(Completed{id, Outcome<Done>::success(Done{})});
    });
}

// A pack operation that failed puts its description above the list; answers whether it failed.
bool showPackFailure(State& state, const Outcome<Done>& outcome, std::string_view logFormat,
                     const std::string& id) {
    if (outcome.isSuccess()) {
        return false;
    }
    // downloadError serves releases as well as downloads, so a failed release shows in the same
    // place.
    const std::string& description = outcome.error().description;
    log().error(logFormat, id, description);
    state.downloadError = description;
    return true;
}

Effect<Action> on(State& state, const Feature::LocalesLoaded& action, const Dependencies&) {
    state.locales = action.locales;
    state.engineType = action.engineType;
    state.reservedCount = action.reservedCount;
    state.maxReserved = action.maxReserved;
    state.isLoading = false;
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::LocalesLoadFailed& action, const Dependencies&) {
    // The rows and counts of the last successful load stay, so a failed refresh does not empty the
    // list.
    state.isLoading = false;
    state.downloadError = action.error;
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::SelectLocale& action, const Dependencies&) {
    // Only a language of the recogniser's own list is stored: the dictation builds its locale
    // from this field.
    if (!findRow(state, action.id)) {
        return Effect<Action>::none();
    }
    state.dictovaSettings.withLock(
        [&](DictovaSettings& settings) { settings.systemTranscriptionLocale = action.id; });
    return Effect<Action>::none();
}

Effect<Action> on(State& state, const Feature::DownloadLocale& action,
                  const Dependencies& dependencies) {
    const SystemLocaleInfo* row = findRow(state, action.id);
    if (!row) {
        return Effect<Action>::none();
    }
    // The counts are those of the last load. With 3 of 3 slots reserved, a pack that is not
    // installed is refused, while an installed one goes through; with 2 of 3 both go through.
    if (!(state.reservedCount < state.maxReserved) &&
        row->status != SystemASRAssetStatus::installed) {
        state.downloadError = Feature::slotLimitMessage;
        return Effect<Action>::none();
    }
    state.downloadingLocaleID = action.id;
    // An error from an earlier attempt would otherwise stay above the list while the new download
    // runs.
    state.downloadError.reset();
    const auto client = dependencies.get<SystemTranscriptionClient>();
    return packEffect<Feature::DownloadCompleted>(
        [client](const Locale& locale) { client.downloadAsset(locale); }, row->locale, action.id);
}

Effect<Action> on(State& state, const Feature::DownloadCompleted& action, const Dependencies&) {
    // Cleared before the outcome is looked at, so that a failed download does not leave its pack
    // marked as downloading.
    state.downloadingLocaleID.reset();
    if (showPackFailure(state, action.outcome, "Download failed for %{public}s: %s", action.id)) {
        return Effect<Action>::none();
    }
    log().info("Download completed for locale: %{public}s", action.id);
    // The first pack downloaded becomes the chosen language; a choice already made is left alone.
    if (!hasChosenLanguage(state.dictovaSettings.get())) {
        state.dictovaSettings.withLock(
            [&](DictovaSettings& settings) { settings.systemTranscriptionLocale = action.id; });
    }
    // The new load brings the pack's status and the reserved count up to date, which the slot
    // check in DownloadLocale relies on.
    return Effect<Action>::send(Feature::RefreshLocales{});
}

Effect<Action> on(State& state, const Feature::DeleteLocale& action,
                  const Dependencies& dependencies) {
    const SystemLocaleInfo* row = findRow(state, action.id);
    if (!row) {
        return Effect<Action>::none();
    }
    // An absent choice is unequal to any id, so only the deleted language clears it. This happens
    // before the release effect is returned, not on DeleteCompleted.
    if (state.dictovaSettings.get().systemTranscriptionLocale == action.id) {
        // No language is stored as absent, never as "".
        state.dictovaSettings.withLock(
            [](DictovaSettings& settings) { settings.systemTranscriptionLocale.reset(); });
    }
    const auto client = dependencies.get<SystemTranscriptionClient>();
    return packEffect<Feature::DeleteCompleted>(
        [client](const Locale& locale) { client.releaseAsset(locale); }, row->locale, action.id);
}

Effect<Action> on(State& state, const Feature::DeleteCompleted& action, const Dependencies&) {
    if (showPackFailure(state, action.outcome, "Release failed for %{public}s: %s", action.id)) {
        return Effect<Action>::none();
    }
    log().info("Released locale: %{public}s", action.id);
    return Effect<Action>::send(Feature::RefreshLocales{});
}

Effect<Action> on(State& state, const Feature::Task&, const Dependencies& dependencies) {
    const auto& client = dependencies.get<SystemTranscriptionClient>();
    if (!client.isAvailable()) {
        // No load is started, so isLoading is not raised for a list that would never arrive.
        state.engineType = SystemASREngineType::unavailable;
        return Effect<Action>::none();
    }
    state.isLoading = true;
    // Set ahead of the load so the engine is known while the list is still being read;
    // LocalesLoaded sets it again.
    state.engineType = client.engineType();
    return Effect<Action>::send(Feature::RefreshLocales{});
}

Effect<Action> on(State& state, const Feature::RefreshLocales&, const Dependencies& dependencies) {
    state.isLoading = true;
    return loadEffect(dependencies.get<SystemTranscriptionClient>());
}

}  // namespace

Effect<SystemASRFeature::Action> SystemASRFeature::reduce(State& state, const Action& action,
                                                          const Dependencies& dependencies) {
    // The overload is picked at compile time, so an alternative added to Action without its own
    // `on` does not build.
    return std::visit([&](const auto& value) { return on(state, value, dependencies); }, action);
}

namespace {
// The two completed actions have no fields() list and print through here, as in
// "downloadCompleted(de-DE, success)" or "deleteCompleted(de-DE, failure: busy)".
std::ostream& printOutcome(std::ostream& out, const char* name, const std::string& id,
                           const Outcome<Done>& outcome) {
    out << name << "(" << id << ", ";
    if (outcome.isSuccess()) {
        return out << "success)";
    }
    return out << "failure: " << outcome.error().description << ")";
}
}  // namespace

std::ostream& operator<<(std::ostream& out, const SystemASRFeature::DownloadCompleted& action) {
    return printOutcome(out, "downloadCompleted", action.id, action.outcome);
}
std::ostream& operator<<(std::ostream& out, const SystemASRFeature::DeleteCompleted& action) {
    return printOutcome(out, "deleteCompleted", action.id, action.outcome);
}

}  // namespace dictova
