/*
 * Turns the download feature's state into what the curated list shows, and the user's choices into
 * actions for that feature. present() filters the models by language group, builds a row for each
 * one shown and decides on the toggle. For each row, the model's health and the state's download
 * and failure fields settle the status, the error and the menu. The action helpers return short
 * sequences that must be sent in order. Nothing is kept between calls.
 */
#include "ui/settings/models/CuratedListPresenter.h"

#include <fnmatch.h>

#include <algorithm>
#include <cmath>

namespace dictova::CuratedListPresenter {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
    // A text shorter than the prefix compares as unequal, so no length test is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isPattern(const std::string& text) {
    // Just these two characters mark a pattern; a name with square brackets alone is compared
    // literally.
    return text.find_first_of("*?") != std::string::npos;
}

bool matches(const std::string& pattern, const std::string& name) {
    // With no flags set, a star also matches slashes and a leading dot.
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

CuratedRowViewModel presentRow(const CuratedModelInfo& model,
                               const ModelDownloadFeature::State& state,
                               const std::string& selectedModel) {
    CuratedRowViewModel row;
    row.internalName = model.internalName;
    row.displayName = qt(model.displayName);
    if (auto badge = model.badge()) {
        row.badge = qt(*badge);
    }
    row.accuracyStars = model.accuracyStars;
    row.speedStars = model.speedStars;
    row.storageSize = qt(model.storageSize);
    if (model.subtitle) {
        row.subtitle = qt(*model.subtitle);
    }
    if (model.supportedLanguages) {
        QStringList languages;
        for (const auto& language : *model.supportedLanguages) {
            languages << qt(language);
        }
        row.supportedLanguages = languages;
    }
    row.isSelected = isSelected(model.internalName, selectedModel);

    // The name must match too, so that a running download shows its progress on its own row and
    // not on the others.
    const bool downloads = state.isDownloading && state.downloadingModelName == model.internalName;
    const bool failed = state.failedModelName == model.internalName;
    const bool downloaded = model.healthStatus.is<ModelHealthStatus::Downloaded>();
    const bool incomplete = model.healthStatus.is<ModelHealthStatus::Incomplete>();
    if (failed && state.downloadError) {
        row.error = qt(*state.downloadError);
    }
    // The order sets the precedence. A running download hides an earlier failure from the status,
    // though row.error stays filled, and a failure in turn hides the downloaded and incomplete
    // states. A failed name without an error text falls through to the health status.
    if (downloads) {
        row.status = CuratedRowStatus::downloading;
        row.progress = state.downloadProgress;
        row.percent = downloadPercent(state.downloadProgress);
    } else if (row.error) {
        row.status = CuratedRowStatus::failed;
    } else if (downloaded) {
        row.status = CuratedRowStatus::downloaded;
    } else if (incomplete) {
        row.status = CuratedRowStatus::repair;
    } else {
        row.status = CuratedRowStatus::download;
    }
    // Independent of the status: an incomplete model that is being downloaded again still reports
    // its missing files.
    row.showsMissingFiles = incomplete;

    // The push order is the menu's order, and the conditions can overlap. An incomplete model
    // whose download failed gets showInFileManager, redownload, retryDownload and remove.
    if (downloads) {
        row.menu.push_back(CuratedMenuItem::cancelDownload);
    }
    if (incomplete || downloaded || downloads) {
        row.menu.push_back(CuratedMenuItem::showInFileManager);
    }
    if (incomplete) {
        row.menu.push_back(CuratedMenuItem::redownload);
    }
    if (failed) {
        row.menu.push_back(CuratedMenuItem::retryDownload);
    }
    if (incomplete || downloaded) {
        row.menu.push_back(CuratedMenuItem::remove);
    }
    return row;
}

}  // namespace

bool isDefaultVisibleModel(const std::string& internalName, bool isCJKSystemLanguage) {
    if (startsWith(internalName, "Breeze-") || startsWith(internalName, "parakeet-")) {
        return true;
    }
    if (startsWith(internalName, "qwen3-")) {
        return isCJKSystemLanguage;
    }
    return false;
}

bool isSelected(const std::string& internalName, const std::string& selectedModel) {
    // Either side may be a pattern. A row named "abc-*" counts as selected when the setting holds
    // "abc-small", and the reverse works as well. Two plain names must be equal.
    if (isPattern(internalName)) {
        return matches(internalName, selectedModel);
    }
    if (isPattern(selectedModel)) {
        return matches(selectedModel, internalName);
    }
    return internalName == selectedModel;
}

int downloadPercent(double fraction) {
    const double percent = fraction * 100.0;
    if (!std::isfinite(percent)) {
        return 0;
    }
    // Truncating keeps 0.999 at 99, so 100 appears only once the fraction reaches 1. The clamp
    // does not limit the result to 0..100; it keeps the value within int, where the conversion is
    // defined.
    return static_cast<int>(std::trunc(std::clamp(percent, -1e9, 1e9)));
}

CuratedListViewModel present(const ModelDownloadFeature::State& state, bool isCJKSystemLanguage) {
    CuratedListViewModel list;
    const std::string selectedModel = state.dictovaSettings.get().selectedModel;
    bool anyHidden = false;
    for (const auto& model : state.curatedModels) {
        const bool visible = isDefaultVisibleModel(model.internalName, isCJKSystemLanguage);
        // Counts models outside the default group even while they are shown; otherwise the toggle
        // would vanish after expanding and the list could not be folded again.
        anyHidden = anyHidden || !visible;
        if (visible || state.showAllModels) {
            list.rows.push_back(presentRow(model, state, selectedModel));
        }
    }
    if (anyHidden) {
        list.toggle = state.showAllModels ? CuratedListViewModel::Toggle::showLess
                                          : CuratedListViewModel::Toggle::showMore;
    }
    return list;
}

std::vector<ModelDownloadFeature::Action> downloadActions(const std::string& internalName) {
    // The download action carries no model name, so the selection has to come first. This also
    // makes the row's model the chosen one.
    return {ModelDownloadFeature::SelectModel{internalName},
            ModelDownloadFeature::DownloadSelectedModel{}};
}

std::vector<ModelDownloadFeature::Action> menuActions(CuratedMenuItem item,
                                                      const std::string& internalName) {
    switch (item) {
        case CuratedMenuItem::cancelDownload:
            // Carries no name either; presentRow offers this item just on the row whose model is
            // downloading.
            return {ModelDownloadFeature::CancelDownload{}};
        case CuratedMenuItem::showInFileManager:
            // Reveals the folder of the selected model, which need not be this row's.
            return {ModelDownloadFeature::OpenModelLocation{}};
        case CuratedMenuItem::redownload:
        case CuratedMenuItem::retryDownload:
            return downloadActions(internalName);
        case CuratedMenuItem::remove:
            // Selecting first makes the deletion apply to this row's model and not to the one
            // chosen before.
            return {ModelDownloadFeature::SelectModel{internalName},
                    ModelDownloadFeature::DeleteSelectedModel{}};
    }
    return {};
}

}  // namespace dictova::CuratedListPresenter
