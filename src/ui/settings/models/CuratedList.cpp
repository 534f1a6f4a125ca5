/*
 * Keeps one row widget per listed model in step with the view model and sends the user's actions
 * to the store. The presenter turns the feature's state into rows and a toggle, and render applies
 * them. Widgets are reused by model name: when the set or order of names changes, render drops,
 * creates and rearranges rows, and otherwise it just refreshes their content. rows_ and order_
 * must hold the same names between calls, as rows() looks up each name of one in the other.
 */
#include "ui/settings/models/CuratedList.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "features/settings/model_download/SystemLanguage.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/models/CuratedRow.h"

namespace dictova {

CuratedList::CuratedList(Store<ModelDownloadFeature> store, QWidget* parent)
    : CuratedList(std::move(store), SystemLanguage::isCJKSystemLanguage, parent) {}

CuratedList::CuratedList(Store<ModelDownloadFeature> store,
                         std::function<bool()> isCJKSystemLanguage, QWidget* parent)
    : StorePage(
          std::move(store),
          [isCJK = std::move(isCJKSystemLanguage)](const ModelDownloadFeature::State& state) {
              // The language test is called at each presentation, not once at construction, so its
              // answer may change while the list lives.
              return CuratedListPresenter::present(state, isCJK());
          },
          parent) {
    auto* column = makeOwned<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Rows get a layout of their own so that appending one to it leaves the toggle below them all.
    rowsLayout_ = makeOwned<QVBoxLayout>();
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(10);
    column->addLayout(rowsLayout_);
    toggle_ = makeOwned<QPushButton>(this);
    toggle_->setFlat(true);
    toggle_->setFont(ViewKitStyle::subheadlineFont());
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ViewKitStyle::setTextColour(toggle_, ViewKitStyle::secondaryText());
    QPalette palette = toggle_->palette();
    palette.setColor(QPalette::ButtonText, ViewKitStyle::secondaryText());
    toggle_->setPalette(palette);
    column->addWidget(toggle_);
    connect(toggle_, &QPushButton::clicked, this,
            [this] { send(ModelDownloadFeature::ToggleModelDisplay{}); });
    // render uses the layout and the toggle, so both must exist before this point.
    start();
    // The chosen model is a shared setting that may change without an action of this store.
    settingsSubscription_ = this->store().state().dictovaSettings.subscribe(
        [this](const DictovaSettings&) { start(); });
}

std::vector<CuratedRow*> CuratedList::rows() const {
    std::vector<CuratedRow*> shown;
    for (const auto& name : order_) {
        shown.push_back(rows_.at(name));
    }
    return shown;
}

CuratedRow* CuratedList::row(const std::string& internalName) const {
    const auto found = rows_.find(internalName);
    return found == rows_.end() ? nullptr : found->second;
}

void CuratedList::render(const CuratedListViewModel& model) {
    std::vector<std::string> order;
    for (const auto& row : model.rows) {
        order.push_back(row.internalName);
    }
    if (order != order_) {
        // Rows whose model is no longer listed go; the others move to their new places.
        std::map<std::string, CuratedRow*> kept;
        // Moves the rows that stay from rows_ to kept; what remains in rows_ afterwards is exactly
        // what must go. Going from A, B, C to C, A, D keeps C and A, leaves B for removal, and D
        // is created further down.
        for (const auto& row : model.rows) {
            auto found = rows_.find(row.internalName);
            if (found != rows_.end()) {
                kept.emplace(found->first, found->second);
                rows_.erase(found);
            }
        }
        for (auto& [name, gone] : rows_) {
            rowsLayout_->removeWidget(gone);
            gone->hide();
            // Later: the click that led here may still be running in this row.
            gone->deleteLater();
        }
        // Must follow the removal loop, because it overwrites the last pointers held here to the
        // rows that go.
        rows_ = std::move(kept);
        for (const auto& row : model.rows) {
            // For a new model the lookup inserts a null pointer, and the reference lets the new
            // widget be stored straight into that entry.
            CuratedRow*& widget = rows_[row.internalName];
            if (!widget) {
                widget = makeOwned<CuratedRow>(
                    [this](ModelDownloadFeature::Action action) { send(std::move(action)); }, this);
            }
            // Each row is taken out of the layout first, so that adding them back one by one
            // yields the new order.
            rowsLayout_->removeWidget(widget);
        }
        for (const auto& name : order) {
            rowsLayout_->addWidget(rows_.at(name));
            rows_.at(name)->show();
        }
        order_ = std::move(order);
    }
    // Runs even when the order is unchanged, since progress, status or selection can change
    // without it.
    for (const auto& row : model.rows) {
        rows_.at(row.internalName)->render(row);
    }
    toggle_->setVisible(model.toggle != CuratedListViewModel::Toggle::none);
    toggle_->setText(model.toggle == CuratedListViewModel::Toggle::showLess
                         ? localized("Show less")
                         : localized("Show more"));
}

}  // namespace dictova
