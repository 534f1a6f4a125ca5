/*
 * Turns the recogniser's state into plain values for the views, and a clicked row back into an
 * action, without touching a widget. The two present functions compute their models afresh from
 * the state they are given and keep nothing between calls. clickAction relies on the installed and
 * downloading flags that presentList put in the row, so a row must come from the current state for
 * its click to fit.
 */
#include "ui/settings/models/SystemASRPresenter.h"

#include <algorithm>

#include "core/common/InterfaceText.h"

namespace dictova::SystemASRPresenter {

namespace {

SystemASRConfigViewModel::Badge badgeFor(SystemASREngineType type) {
    using Tint = SystemASRConfigViewModel::Badge::Tint;
    // Interface keys: the view shows them in the interface language, in Linux words.
    switch (type) {
        case SystemASREngineType::speechTranscriber:
            return {QStringLiteral("Apple Speech (advanced model)"), "cpu"_symbol, Tint::blue};
        case SystemASREngineType::dictationTranscriber:
            // Shown only where the system offers the older recogniser alone.
            return {QString::fromUtf8(interfaceText("Apple Dictation (compatibility)")),
                    "waveform"_symbol, Tint::orange};
        case SystemASREngineType::unavailable:
            return {QStringLiteral("System speech unavailable"), "xmark.circle"_symbol, Tint::red};
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new enumerator lacks a case.
    return {QStringLiteral("System speech unavailable"), "xmark.circle"_symbol, Tint::red};
}

}  // namespace

SystemASRConfigViewModel presentConfig(const SystemASRFeature::State& state) {
    SystemASRConfigViewModel model;
    model.badge = badgeFor(state.engineType);
    // A reload with languages already known keeps the list on screen instead of the loading line.
    model.showsLoading = state.isLoading && state.locales.empty();
    // An empty downloadError equals no message, so without a failure both branches are passed
    // over. At most one of slotLimit and error is set.
    if (state.downloadError == SystemASRFeature::slotLimitMessage) {
        model.slotLimit = state.maxReserved;
    } else if (state.downloadError) {
        model.error = QString::fromStdString(*state.downloadError);
    }
    // Without a positive maximum the slots stay unset, so no "0 of 0" is produced.
    if (state.maxReserved >= 1) {
        model.languageSlots =
            SystemASRConfigViewModel::Slots{state.reservedCount, state.maxReserved};
    }
    return model;
}

SystemLocaleListViewModel presentList(const SystemASRFeature::State& state) {
    SystemLocaleListViewModel list;
    const std::optional<std::string> chosen = state.dictovaSettings.get().systemTranscriptionLocale;
    std::vector<SystemLocaleRowViewModel> installed;
    std::vector<SystemLocaleRowViewModel> available;
    for (const auto& locale : state.locales) {
        if (locale.status == SystemASRAssetStatus::unsupported) {
            continue;
        }
        SystemLocaleRowViewModel row;
        row.id = locale.id();
        row.displayName = QString::fromStdString(locale.displayName);
        // With no language chosen no row is selected, not even one with an empty id.
        row.selected = chosen && *chosen == row.id;
        row.installed = locale.status == SystemASRAssetStatus::installed;
        row.downloading = state.downloadingLocaleID && *state.downloadingLocaleID == row.id;
        (row.installed ? installed : available).push_back(std::move(row));
    }
    list.installedCount = static_cast<int>(installed.size());
    list.availableCount = static_cast<int>(available.size());
    list.showsMoreGroup = !available.empty();
    // With 42 packs available, 30 rows are copied and notShownCount is 12; with 12 available, all
    // are copied and it is 0. availableCount keeps the full number either way.
    const auto shown = std::min<std::size_t>(available.size(), shownAvailableLimit);
    list.available.assign(available.begin(), available.begin() + static_cast<long>(shown));
    list.notShownCount = static_cast<int>(available.size() - shown);

    // Returns before selected is filled: a chosen pack that is not installed is marked only on its
    // row among the available ones.
    if (installed.empty()) {
        list.content = available.empty() ? SystemLocaleListViewModel::Content::noLanguages
                                         : SystemLocaleListViewModel::Content::downloadPrompt;
        return list;
    }
    list.content = SystemLocaleListViewModel::Content::installed;
    for (auto& row : installed) {
        if (row.selected && !list.selected) {
            list.selected = row;
        } else if (!row.selected) {
            list.otherInstalled.push_back(row);
        }
    }
    // True even when the chosen pack is the only installed one, because the download group sits
    // inside the change group.
    list.showsChangeGroup = !list.otherInstalled.empty() || !available.empty();
    return list;
}

std::optional<SystemASRFeature::Action> clickAction(const SystemLocaleRowViewModel& row) {
    if (row.installed) {
        return SystemASRFeature::SelectLocale{row.id};
    }
    if (row.downloading) {
        return std::nullopt;
    }
    return SystemASRFeature::DownloadLocale{row.id};
}

}  // namespace dictova::SystemASRPresenter
