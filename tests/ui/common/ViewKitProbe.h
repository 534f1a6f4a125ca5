// A small feature and page the view-kit tests drive: a counter, a flag with an alert bound
// to it, and one fixed text to translate.
#pragma once

#include <QLabel>
#include <QString>

#include <variant>

#include "arch/Effect.h"
#include "arch/Store.h"
#include "ui/common/FlagAlert.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/StorePage.h"

namespace dictova::viewkittest {

// Runs a minimal feature through the whole loop from store to screen. An action sent to the store
// reaches reduce, which changes the State; presentProbe cuts that down to the fields the page
// shows, and ProbePage::render writes them to a label and an alert. The alert's dismissal goes
// back into the store as an action. One state field is left out of the view model on purpose, so
// tests can change the state without changing what the page shows.
struct ProbeFeature {
    struct State {
        int count = 0;
        int ignoredChanges = 0;
        bool showAlert = false;
        int dismissals = 0;
    };
    struct Increment {};
    struct TouchHidden {};
    struct RaiseAlert {};
    struct DismissAlert {};
    using Action = std::variant<Increment, TouchHidden, RaiseAlert, DismissAlert>;

    static Effect<Action> reduce(State& state, const Action& action, const Dependencies&) {
        std::visit(
            [&](const auto& sent) {
                using A = std::decay_t<decltype(sent)>;
                if constexpr (std::is_same_v<A, Increment>) {
                    ++state.count;
                } else if constexpr (std::is_same_v<A, TouchHidden>) {
                    ++state.ignoredChanges;
                } else if constexpr (std::is_same_v<A, RaiseAlert>) {
                    state.showAlert = true;
                } else {
                    // Idempotent: the alert sends it twice.
                    state.showAlert = false;
                    // Counted on each arrival, even when the flag is already false, so tests can
                    // tell one dismissal from two.
                    ++state.dismissals;
                }
            },
            action);
        return Effect<Action>::none();
    }
};

struct ProbeViewModel {
    int count = 0;
    bool showAlert = false;
    // Compares both fields, and a field added later joins in without further code. Two states that
    // differ only in ignoredChanges or dismissals give equal models.
    friend bool operator==(const ProbeViewModel&, const ProbeViewModel&) = default;
};

inline ProbeViewModel presentProbe(const ProbeFeature::State& state) {
    return {state.count, state.showAlert};
}

class ProbePage : public StorePage<ProbeFeature, ProbeViewModel> {
  public:
    explicit ProbePage(Store<ProbeFeature> store, QWidget* parent = nullptr)
        : StorePage(std::move(store), presentProbe, parent),
          label_(makeOwned<QLabel>(this)),
          alert_(makeOwned<FlagAlert>(this, [this] { send(ProbeFeature::DismissAlert{}); })) {
        // Comes last because render uses label_ and alert_, which must exist by then. A virtual
        // call made from the base constructor would not reach this class's render either.
        start();
    }

    int renders = 0;
    QString labelText() const { return label_->text(); }
    FlagAlert& alert() const { return *alert_; }

  protected:
    void render(const ProbeViewModel& model) override {
        ++renders;
        // The text is looked up at each render, not kept, so rendering again after a language
        // switch is enough to translate it.
        label_->setText(localized("Show in Finder") + QString(" %1").arg(model.count));
        alert_->render(model.showAlert,
                       {localized("Keychain Access"), localized("Keychain"), localized("OK")});
    }

  private:
    QLabel* label_;
    FlagAlert* alert_;
};

}  // namespace dictova::viewkittest
