#include "ui/home/HomePage.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/ScrollColumn.h"
#include "ui/home/GetStartedSection.h"
#include "ui/home/TryVoiceInputSection.h"
#include "ui/home/UsageStatsSection.h"
#include "ui/home/WhatsNewSection.h"

namespace dictova {

HomePage::HomePage(Store<HomeFeature> store, HomeInputs inputs, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), inputs_(inputs) {
    auto* outer = makeOwned<QVBoxLayout>(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makeScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* column = makeOwned<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    const auto send = [store = store_](HomeFeature::Action action) {
        store.send(std::move(action));
    };
    usageStats_ = makeOwned<UsageStatsSection>(column);
    tryVoiceInput_ = makeOwned<TryVoiceInputSection>(send, column);
    getStarted_ = makeOwned<GetStartedSection>(send, column);
    whatsNew_ = makeOwned<WhatsNewSection>(send, column);
    layout->addWidget(usageStats_);
    layout->addWidget(tryVoiceInput_);
    layout->addWidget(getStarted_);
    layout->addWidget(whatsNew_);
    layout->addStretch(1);
    scroll->setWidget(column);

    refresh(true);
    storeSubscription_ = store_.subscribe([this](const HomeFeature::State&) { refresh(false); });
    // The shared values change without an action of this store (a dictation adds to the
    // statistics, a download makes the model ready): follow them directly.
    const HomeFeature::State& state = store_.state();
    usageStatsSubscription_ = state.usageStats.subscribe([this](const auto&) { refresh(false); });
    settingsSubscription_ =
        state.dictovaSettings.subscribe([this](const auto&) { refresh(false); });
    modelSubscription_ =
        state.modelBootstrapState.subscribe([this](const auto&) { refresh(false); });
    // Each showing of the tab loads the changelog entry again. The task starts and ends on a
    // later turn of the event loop: the page is built and destroyed while the main window
    // follows a store change, and both go in order, so a tab left and shown again ends its old
    // task before the new one starts.
    QTimer::singleShot(0, [store = store_] { store.send(HomeFeature::Task{}); });
}

HomePage::~HomePage() {
    // Leaving the tab ends its task: a load still on its way lands nowhere.
    QTimer::singleShot(0, [store = store_] { store.send(HomeFeature::TaskCancelled{}); });
}

void HomePage::setInputs(const HomeInputs& inputs) {
    if (inputs != inputs_) {
        inputs_ = inputs;
        refresh(false);
    }
}

void HomePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && shown_) {
        render(*shown_);
    }
    QWidget::changeEvent(event);
}

void HomePage::refresh(bool force) {
    HomeViewModel next = presentHome(store_.state(), inputs_);
    if (!force && shown_ && *shown_ == next) {
        return;
    }
    shown_ = std::move(next);
    render(*shown_);
}

void HomePage::render(const HomeViewModel& model) {
    usageStats_->render(model.usageStats);
    tryVoiceInput_->render(model.tryVoiceInput);
    getStarted_->render(model.getStarted);
    whatsNew_->render(model.whatsNew);
}

}  // namespace dictova
