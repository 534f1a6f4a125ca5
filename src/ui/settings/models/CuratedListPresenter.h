// What the curated model list shows: which models are listed, how each row looks and which
// actions its controls send.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "features/settings/model_download/ModelDownloadFeature.h"

namespace dictova {

// The status area at the end of a row, by the first case that applies.
enum class CuratedRowStatus {
    downloading,  // this row's download runs: a ring with the progress
    failed,       // this row's last download failed with a message: a red cross
    downloaded,   // a green check
    repair,       // files are missing: the orange repair button
    download,     // the download button
};

// The row's context menu, in this order; a divider stands before `remove`.
enum class CuratedMenuItem { cancelDownload, showInFileManager, redownload, retryDownload, remove };

struct CuratedRowViewModel {
    std::string internalName;
    QString displayName;
    std::optional<QString> badge;
    int accuracyStars = 0;
    int speedStars = 0;
    QString storageSize;
    std::optional<QString> subtitle;
    std::optional<QStringList> supportedLanguages;
    bool isSelected = false;
    CuratedRowStatus status = CuratedRowStatus::download;
    // Percentage of the running download (downloading only).
    int percent = 0;
    double progress = 0;
    // The failure's message under the ratings and as the red cross's tooltip.
    std::optional<QString> error;
    bool showsMissingFiles = false;
    std::vector<CuratedMenuItem> menu;
    friend bool operator==(const CuratedRowViewModel&, const CuratedRowViewModel&) = default;
};

struct CuratedListViewModel {
    enum class Toggle { none, showMore, showLess };
    std::vector<CuratedRowViewModel> rows;
    Toggle toggle = Toggle::none;
    friend bool operator==(const CuratedListViewModel&, const CuratedListViewModel&) = default;
};

namespace CuratedListPresenter {

// Listed without "Show more": Breeze and Parakeet models always, Qwen3 models only for a
// Chinese, Japanese, Korean or Cantonese system language.
bool isDefaultVisibleModel(const std::string& internalName, bool isCJKSystemLanguage);

// Whether a row is the user's choice. Either side may be a shell wildcard pattern; the row's
// own pattern is tried first and, when it is one, the only test.
bool isSelected(const std::string& internalName, const std::string& selectedModel);

// The progress as a whole percentage, cut toward zero: 0.999 gives 99.
int downloadPercent(double fraction);

// `isCJKSystemLanguage` is the system language's test, passed in so that it can be chosen.
CuratedListViewModel present(const ModelDownloadFeature::State& state, bool isCJKSystemLanguage);

// What a row's status, menu and controls send, in order.
std::vector<ModelDownloadFeature::Action> downloadActions(const std::string& internalName);
std::vector<ModelDownloadFeature::Action> menuActions(CuratedMenuItem item,
                                                      const std::string& internalName);

}  // namespace CuratedListPresenter

}  // namespace dictova
