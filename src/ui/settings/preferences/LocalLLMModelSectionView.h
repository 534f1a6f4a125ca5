// The local language models of AI enhancement, shown under the provider picker while the
// provider is "local": one row per catalogue entry, "Loading models…" while the list is empty,
// and the storage the downloaded models take under it.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "features/settings/SettingsFeature.h"
#include "ui/settings/preferences/LocalLLMModelRow.h"
#include "ui/settings/sections/SettingsSectionView.h"

class QLabel;
class QVBoxLayout;

namespace dictova {

struct LocalLLMModelSectionViewModel {
    std::vector<LocalLLMModelRowModel> rows;
    bool showsLoading = false;
    // The bytes the downloaded models take and the space left; none while both are 0.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> storage;
    friend bool operator==(const LocalLLMModelSectionViewModel&,
                           const LocalLLMModelSectionViewModel&) = default;
};

LocalLLMModelSectionViewModel presentLocalLLMModelSection(const SettingsFeature::State& state);

class LocalLLMModelSectionView : public SettingsSectionView<LocalLLMModelSectionViewModel> {
  public:
    // Builds the storage view of the speech-model screens from the models' bytes and the
    // space available.
    using StorageViewFactory = std::function<std::unique_ptr<QWidget>(
        std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes)>;

    explicit LocalLLMModelSectionView(Store<SettingsFeature> store,
                                      StorageViewFactory makeStorageView = {},
                                      QWidget* parent = nullptr);

    const std::vector<LocalLLMModelRow*>& rows() const { return rows_; }
    QLabel& loadingLabel() const { return *loading_; }
    // The storage view while one is shown.
    QWidget* storageView() const { return storageView_; }

  protected:
    void render(const LocalLLMModelSectionViewModel& model) override;
    void changeEvent(QEvent* event) override;

  private:
    StorageViewFactory makeStorageView_;
    QVBoxLayout* rowsLayout_;
    std::vector<LocalLLMModelRow*> rows_;
    QLabel* loading_;
    QVBoxLayout* storageLayout_;
    QWidget* storageView_ = nullptr;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shownStorage_;
};

}  // namespace dictova
