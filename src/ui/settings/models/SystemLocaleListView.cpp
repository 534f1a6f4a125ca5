/*
 * Shows the language packs by building a new tree of widgets on each render instead of updating
 * the old one. A row's click or menu action goes through send() to the store, and the state that
 * results comes back through presentList as a new model. The widget pointers and rows_ therefore
 * describe the latest render only, while changeOpen_ and moreOpen_ outlive it and restore the
 * groups the user had open.
 */
#include "ui/settings/models/SystemLocaleListView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/models/DisclosureGroup.h"
#include "ui/settings/models/FormattedText.h"
#include "ui/settings/models/SystemLocaleRow.h"

namespace dictova {

namespace {

QLabel* subheadline(QWidget* parent, const QString& text) {
    auto* label = makeOwned<QLabel>(text, parent);
    label->setFont(ViewKitStyle::subheadlineFont());
    ViewKitStyle::setTextColour(label, ViewKitStyle::secondaryText());
    return label;
}

}  // namespace

SystemLocaleListView::SystemLocaleListView(Store<SystemASRFeature> store, QWidget* parent)
    : StorePage(std::move(store), SystemASRPresenter::presentList, parent),
      column_(makeOwned<QVBoxLayout>(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    // Called here and not by the base: render() needs column_, and a virtual call made while the
    // base is being constructed would not reach this class.
    start();
    // The chosen language is a shared setting that may change without an action of this
    // store.
    settingsSubscription_ = this->store().state().dictovaSettings.subscribe(
        [this](const DictovaSettings&) { start(); });
}

std::vector<SystemLocaleRow*> SystemLocaleListView::rows() const {
    return rows_;
}

// Finds rows in closed groups too and gives null for an unknown id. The pointer is good only until
// the next render.
SystemLocaleRow* SystemLocaleListView::row(const std::string& id) const {
    for (auto* each : rows_) {
        if (each->model().id == id) {
            return each;
        }
    }
    return nullptr;
}

SystemLocaleRow* SystemLocaleListView::addRow(QVBoxLayout* layout,
                                              const SystemLocaleRowViewModel& model) {
    // Made without a parent; adding it to the layout hands it to the widget that layout belongs
    // to. The callback holds this list, which must outlive the row.
    auto* widget = makeOwned<SystemLocaleRow>(
        model, [this](SystemASRFeature::Action action) { send(std::move(action)); });
    layout->addWidget(widget);
    rows_.push_back(widget);
    return widget;
}

// The group comes back without a parent, so the caller must put it into a layout. Its rows are
// appended to rows_ after those already added, which keeps rows() in screen order.
DisclosureGroup* SystemLocaleListView::makeMoreGroup(const SystemLocaleListViewModel& model) {
    auto* group = makeOwned<DisclosureGroup>();
    group->setLabel(
        "arrow.down.circle"_symbol,
        formattedText("Download More Languages (%lld)", {QString::number(model.availableCount)}));
    group->content()->setSpacing(6);
    group->content()->setContentsMargins(0, 4, 0, 0);
    for (const auto& row : model.available) {
        addRow(group->content(), row);
    }
    // With 42 packs available and 30 listed, the group's label says 42 and this line says 12.
    if (model.notShownCount > 0) {
        notShown_ = makeOwned<QLabel>(
            formattedText("%lld more languages available", {QString::number(model.notShownCount)}));
        notShown_->setFont(ViewKitStyle::captionFont());
        ViewKitStyle::setTextColour(notShown_, ViewKitStyle::tertiaryText());
        notShown_->setAlignment(Qt::AlignCenter);
        group->content()->addSpacing(2);
        group->content()->addWidget(notShown_);
    }
    group->setExpanded(moreOpen_);
    // The flag is kept in the list because this group is thrown away at the next render.
    connect(group->header(), &QPushButton::clicked, this,
            [this, group] { moreOpen_ = group->isExpanded(); });
    moreGroup_ = group;
    return group;
}

void SystemLocaleListView::render(const SystemLocaleListViewModel& model) {
    // Null on the first render only. The old tree is taken out of the column and hidden at once,
    // so it neither takes room nor shows beside its successor while it waits to be deleted.
    if (content_) {
        column_->removeWidget(content_);
        content_->hide();
        // Later: the click that led here may still be running in one of its rows.
        content_->deleteLater();
    }
    // These point into the old tree. The branches below set only what they build, so anything left
    // null here tells the accessors' callers that the part is not shown.
    rows_.clear();
    changeGroup_ = nullptr;
    moreGroup_ = nullptr;
    notShown_ = nullptr;
    empty_ = nullptr;
    prompt_ = nullptr;

    content_ = makeOwned<QWidget>(this);
    auto* stack = makeOwned<QVBoxLayout>(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    column_->addWidget(content_);

    using Content = SystemLocaleListViewModel::Content;
    switch (model.content) {
        case Content::noLanguages: {
            empty_ = makeOwned<QLabel>(localized("No languages available"), content_);
            ViewKitStyle::setTextColour(empty_, ViewKitStyle::secondaryText());
            empty_->setAlignment(Qt::AlignCenter);
            empty_->setContentsMargins(8, 8, 8, 8);
            stack->addWidget(empty_);
            break;
        }
        case Content::downloadPrompt: {
            auto* promptBox = makeOwned<QWidget>(content_);
            auto* promptRow = makeOwned<QHBoxLayout>(promptBox);
            promptRow->setContentsMargins(0, 8, 0, 8);
            promptRow->setSpacing(6);
            auto* icon = makeOwned<QLabel>(promptBox);
            icon->setPixmap(
                SymbolIcons::icon("arrow.down.circle"_symbol, ViewKitStyle::secondaryText())
                    .pixmap(14, 14));
            prompt_ = subheadline(promptBox, localized("Download a language to get started"));
            promptRow->addStretch(1);
            promptRow->addWidget(icon);
            promptRow->addWidget(prompt_);
            promptRow->addStretch(1);
            stack->addWidget(promptBox);
            // Stands on its own here, as there is no installed pack to change from. It shares
            // moreOpen_ with the nested form below, so its open state carries over when the first
            // pack is installed.
            stack->addWidget(makeMoreGroup(model));
            break;
        }
        case Content::installed: {
            // Empty when nothing is chosen or the chosen pack is not installed; the change group
            // then comes first.
            if (model.selected) {
                addRow(stack, *model.selected);
            }
            if (model.showsChangeGroup) {
                auto* group = makeOwned<DisclosureGroup>(content_);
                // The count includes the chosen pack: with three installed and one of them chosen,
                // the label says 3 above two installed rows.
                group->setLabel("globe"_symbol,
                                formattedText("Change Language (%lld installed)",
                                              {QString::number(model.installedCount)}));
                group->content()->setSpacing(6);
                group->content()->setContentsMargins(0, 4, 0, 0);
                for (const auto& row : model.otherInstalled) {
                    addRow(group->content(), row);
                }
                // Nested, so the downloadable packs are seen only when both groups are open.
                if (model.showsMoreGroup) {
                    group->content()->addSpacing(2);
                    group->content()->addWidget(makeMoreGroup(model));
                }
                group->setExpanded(changeOpen_);
                connect(group->header(), &QPushButton::clicked, this,
                        [this, group] { changeOpen_ = group->isExpanded(); });
                changeGroup_ = group;
                stack->addSpacing(4);
                stack->addWidget(group);
            }
            break;
        }
    }
}

}  // namespace dictova
