// The language packs of the system speech recogniser: the chosen language first, then the
// other installed languages and the downloadable ones in groups the user opens.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "arch/Shared.h"
#include "features/settings/system_asr/SystemASRFeature.h"
#include "ui/common/StorePage.h"
#include "ui/settings/models/SystemASRPresenter.h"

class QLabel;
class QVBoxLayout;

namespace dictova {

class DisclosureGroup;
class SystemLocaleRow;

class SystemLocaleListView : public StorePage<SystemASRFeature, SystemLocaleListViewModel> {
  public:
    explicit SystemLocaleListView(Store<SystemASRFeature> store, QWidget* parent = nullptr);

    // The parts on screen, for tests and pictures: every row (groups' rows included, open or
    // not), the two groups (null while not shown) and the line of packs not listed.
    std::vector<SystemLocaleRow*> rows() const;
    SystemLocaleRow* row(const std::string& id) const;
    DisclosureGroup* changeGroup() const { return changeGroup_; }
    DisclosureGroup* moreGroup() const { return moreGroup_; }
    QLabel* notShownLine() const { return notShown_; }
    QLabel* emptyLine() const { return empty_; }
    QLabel* promptLine() const { return prompt_; }

  protected:
    void render(const SystemLocaleListViewModel& model) override;

  private:
    SystemLocaleRow* addRow(QVBoxLayout* layout, const SystemLocaleRowViewModel& model);
    DisclosureGroup* makeMoreGroup(const SystemLocaleListViewModel& model);

    QVBoxLayout* column_;
    // Rebuilt on every change; the old one goes once the event that changed it is over.
    QWidget* content_ = nullptr;
    std::vector<SystemLocaleRow*> rows_;
    DisclosureGroup* changeGroup_ = nullptr;
    DisclosureGroup* moreGroup_ = nullptr;
    QLabel* notShown_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* prompt_ = nullptr;
    // Which groups the user opened; kept across rebuilds.
    bool changeOpen_ = false;
    bool moreOpen_ = false;
    SharedSubscription settingsSubscription_;
};

}  // namespace dictova
