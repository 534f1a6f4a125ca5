// What the speech-model view tests share: a store that records what a view sends instead of
// running the feature, a private home for the shared settings, and mouse clicks.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "arch/Describe.h"
#include "arch/MainExecutor.h"
#include "arch/Store.h"
#include "features/model_download/SettingsHome.h"
#include "support/OffscreenApplication.h"
#include "ui/common/Localization.h"
#include "ui/common/SymbolIcons.h"

namespace dictova::testing {

// A parent of `Child` that keeps the child's state and records every child action it is
// sent, without reducing it, so a view's sends can be read back in order.
template <class Child>
struct Recorder {
    struct State {
        typename Child::State child;
        std::vector<typename Child::Action> sent;
    };
    struct Forward {
        typename Child::Action action;
    };
    // Changes the child's state as a feature's answer would.
    struct Change {
        std::function<void(typename Child::State&)> apply;
    };
    using Action = std::variant<Forward, Change>;

    static Effect<Action> reduce(State& state, const Action& action, const Dependencies&) {
        if (const auto* forward = std::get_if<Forward>(&action)) {
            state.sent.push_back(forward->action);
        } else {
            std::get<Change>(action).apply(state.child);
        }
        return Effect<Action>::none();
    }
};

template <class Child>
class RecordingStore {
  public:
    using Parent = Recorder<Child>;

    explicit RecordingStore(typename Child::State initial, std::shared_ptr<MainExecutor> main)
        : parent_(typename Parent::State{std::move(initial), {}}, Dependencies::test(),
                  std::move(main)) {}

    Store<Child> child() const {
        return parent_.scope(Scope<Parent, Child>{
            [](typename Parent::State& state) { return &state.child; },
            [](const typename Parent::Action& action) -> const typename Child::Action* {
                const auto* forward = std::get_if<typename Parent::Forward>(&action);
                return forward ? &forward->action : nullptr;
            },
            [](typename Child::Action action) {
                return typename Parent::Action{typename Parent::Forward{std::move(action)}};
            }});
    }

    // What the views sent, described, so a failure shows the actions by name.
    std::string sent() const { return describe(parent_.state().sent); }
    std::size_t sentCount() const { return parent_.state().sent.size(); }
    // What was sent after the first `mark` actions.
    std::string sentSince(std::size_t mark) const {
        const auto& all = parent_.state().sent;
        return describe(std::vector<typename Child::Action>(
            all.begin() + static_cast<long>(std::min(mark, all.size())), all.end()));
    }

    void change(std::function<void(typename Child::State&)> apply) {
        parent_.send(typename Parent::Change{std::move(apply)});
    }
    const typename Child::State& state() const { return parent_.state().child; }

  private:
    Store<Parent> parent_;
};

template <class Action>
std::string described(const std::vector<Action>& actions) {
    return describe(actions);
}

// A widget test: the offscreen application, our own icons, English, a private home for the
// shared settings and a main thread the test drives.
class ViewTest : public ::testing::Test {
  protected:
    ViewTest() {
        offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply("en");
    }

    // Runs what was posted to the main thread (shared-value notifications) and Qt's events.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            main_->runPending();
            QCoreApplication::processEvents();
        }
    }

    SettingsHome home_;
    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor scopedMain_{main_};
};

inline void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF local = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The texts of a menu's items; a divider reads "—".
inline std::vector<QString> menuTexts(const QMenu& menu) {
    std::vector<QString> texts;
    for (const QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    return texts;
}

inline void trigger(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "No menu item " << text.toStdString();
}

}  // namespace dictova::testing
