// The curated on-device speech models, one row each: by default the models of the user's
// language group, the others behind "Show more".
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "arch/Shared.h"
#include "features/settings/model_download/ModelDownloadFeature.h"
#include "ui/common/StorePage.h"
#include "ui/settings/models/CuratedListPresenter.h"

class QPushButton;
class QVBoxLayout;

namespace dictova {

class CuratedRow;

class CuratedList : public StorePage<ModelDownloadFeature, CuratedListViewModel> {
  public:
    explicit CuratedList(Store<ModelDownloadFeature> store, QWidget* parent = nullptr);
    // `isCJKSystemLanguage` stands in for the system language's test.
    CuratedList(Store<ModelDownloadFeature> store, std::function<bool()> isCJKSystemLanguage,
                QWidget* parent = nullptr);

    // The rows on screen, in order, and the toggle ("Show more" / "Show less"), for tests.
    std::vector<CuratedRow*> rows() const;
    CuratedRow* row(const std::string& internalName) const;
    QPushButton* toggleButton() const { return toggle_; }

  protected:
    void render(const CuratedListViewModel& model) override;

  private:
    QVBoxLayout* rowsLayout_;
    // Rows by model name: a row lives as long as its model is listed, and with it its
    // open popover.
    std::map<std::string, CuratedRow*> rows_;
    std::vector<std::string> order_;
    QPushButton* toggle_;
    SharedSubscription settingsSubscription_;
};

}  // namespace dictova
