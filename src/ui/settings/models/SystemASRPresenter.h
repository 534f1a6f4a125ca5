// What the system speech recogniser's settings show: which recogniser serves, the language
// packs (the chosen one first, the other installed ones and the downloadable ones in groups),
// the last error and the used language slots.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "features/settings/system_asr/SystemASRFeature.h"
#include "ui/common/Symbol.h"

namespace dictova {

struct SystemASRConfigViewModel {
    struct Badge {
        QString text;
        Symbol symbol;
        enum class Tint { blue, orange, red } tint = Tint::red;
        friend bool operator==(const Badge&, const Badge&) = default;
    };
    struct Slots {
        int reserved = 0;
        int maximum = 0;
        friend bool operator==(const Slots&, const Slots&) = default;
    };
    Badge badge;
    // The first load of the language list runs: the loading line stands in for the list.
    bool showsLoading = false;
    // A failure the recogniser described, shown as it gave it.
    std::optional<QString> error;
    // A download refused because every slot is taken: how many there are. The view writes the
    // refusal in the interface language when it renders, so a change of language reaches it.
    std::optional<int> slotLimit;
    std::optional<Slots> languageSlots;
    friend bool operator==(const SystemASRConfigViewModel&,
                           const SystemASRConfigViewModel&) = default;
};

struct SystemLocaleRowViewModel {
    std::string id;
    QString displayName;
    bool selected = false;
    bool installed = false;
    bool downloading = false;
    friend bool operator==(const SystemLocaleRowViewModel&,
                           const SystemLocaleRowViewModel&) = default;
};

struct SystemLocaleListViewModel {
    enum class Content { noLanguages, downloadPrompt, installed };
    Content content = Content::noLanguages;
    // The chosen installed pack, shown above the groups.
    std::optional<SystemLocaleRowViewModel> selected;
    bool showsChangeGroup = false;
    int installedCount = 0;
    std::vector<SystemLocaleRowViewModel> otherInstalled;
    bool showsMoreGroup = false;
    int availableCount = 0;
    // The first of the downloadable packs; the rest are only counted.
    std::vector<SystemLocaleRowViewModel> available;
    int notShownCount = 0;
    friend bool operator==(const SystemLocaleListViewModel&,
                           const SystemLocaleListViewModel&) = default;
};

namespace SystemASRPresenter {

// How many downloadable packs the list shows.
constexpr int shownAvailableLimit = 30;

SystemASRConfigViewModel presentConfig(const SystemASRFeature::State& state);
SystemLocaleListViewModel presentList(const SystemASRFeature::State& state);

// What a click on a row sends: the choice of an installed pack, the download of another one,
// nothing while its download runs.
std::optional<SystemASRFeature::Action> clickAction(const SystemLocaleRowViewModel& row);

}  // namespace SystemASRPresenter

}  // namespace dictova
