// A feature at run time: the state, the reducer run on the main thread for every
// action, the effects it starts, and the views that watch it.
//
// A feature is a struct with a value-type `State`, an `Action` variant and
//     static Effect<Action> reduce(State&, const Action&, const Dependencies&);
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/EffectRunner.h"
#include "arch/IssueReporting.h"
#include "arch/MainExecutor.h"
#include "arch/Scope.h"
#include "arch/Subscription.h"

namespace dictova {

namespace detail {

template <class State, class Action>
class StoreBackend {
  public:
    virtual ~StoreBackend() = default;
    virtual State& state() = 0;
    virtual void send(Action action) = 0;
    // `onChange` runs on the main thread after every action the store handled.
    virtual Subscription subscribe(std::function<void()> onChange) = 0;
};

template <class Feature>
class RootStore final : public StoreBackend<typename Feature::State, typename Feature::Action>,
                        public std::enable_shared_from_this<RootStore<Feature>> {
  public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;

    RootStore(State initial, Dependencies dependencies, std::shared_ptr<MainExecutor> executor)
        : state_(std::move(initial)),
          dependencies_(std::move(dependencies)),
          executor_(std::move(executor)) {}

    State& state() override { return state_; }
    void send(Action action) override { handle(std::move(action), false); }

    Subscription subscribe(std::function<void()> onChange) override {
        return subscribers_.add(std::move(onChange));
    }

    // Told about every action right after it was reduced; `fromEffect` is false for
    // actions sent from outside (TestStore records the state after each).
    std::function<void(const Action&, bool fromEffect)> onReduced;

    EffectRunner& effects() { return effects_; }
    const std::shared_ptr<MainExecutor>& executor() const { return executor_; }

    // Reduces `action`, then everything its effects send at once, in order.
    void handle(Action action, bool fromEffect) {
        if (!executor_->isMainThread()) {
            reportIssue("A store handled " + describe(action) + " off the main thread");
        }
        queue_.emplace_back(std::move(action), fromEffect);
        if (handling_) {
            return;  // an action sent from a subscriber or an effect's immediate send
        }
        {
            handling_ = true;
            struct Done {
                RootStore& store;
                int exceptions = std::uncaught_exceptions();
                ~Done() {
                    store.handling_ = false;
                    if (std::uncaught_exceptions() > exceptions) {
                        store.queue_.clear();
                    }
                }
            } done{*this};
            while (!queue_.empty()) {
                auto [next, nextFromEffect] = std::move(queue_.front());
                queue_.pop_front();
                Effect<Action> effect = Feature::reduce(state_, next, dependencies_);
                if (onReduced) {
                    onReduced(next, nextFromEffect);
                }
                perform(std::move(effect));
            }
        }
        // A subscriber that sends an action gets it handled before send() returns.
        subscribers_.notify();
    }

  private:
    void perform(Effect<Action> effect) {
        for (auto& operation : effect.operations()) {
            if (auto* now = std::get_if<typename Effect<Action>::SendNow>(&operation)) {
                queue_.emplace_back(now->action, true);
            } else if (auto* cancel = std::get_if<typename Effect<Action>::Cancel>(&operation)) {
                effects_.cancel(cancel->id);
            } else {
                const auto& run = std::get<typename Effect<Action>::Run>(operation);
                effects_.start(run.ids, [weak = this->weak_from_this(), executor = executor_,
                                         body = run.body](const EffectRunner::StopSource& source) {
                    body(Send<Action>([weak, executor, source](Action action) {
                             if (source->stop_requested()) {
                                 return;
                             }
                             executor->post([weak, source, action = std::move(action)]() mutable {
                                 // Cancelled between the send and its turn on the main thread.
                                 if (source->stop_requested()) {
                                     return;
                                 }
                                 if (auto store = weak.lock()) {
                                     store->handle(std::move(action), true);
                                 }
                             });
                         }),
                         source->get_token());
                });
            }
        }
    }

    State state_;
    Dependencies dependencies_;
    std::shared_ptr<MainExecutor> executor_;
    std::deque<std::pair<Action, bool>> queue_;
    bool handling_ = false;
    Subscribers<> subscribers_;
    // Last, so it is destroyed first: its threads are cancelled and joined while the
    // rest of the store still exists.
    EffectRunner effects_;
};

template <class ParentFeature, class ChildFeature>
class ScopedStore final
    : public StoreBackend<typename ChildFeature::State, typename ChildFeature::Action> {
  public:
    using Parent = StoreBackend<typename ParentFeature::State, typename ParentFeature::Action>;
    using ChildState = typename ChildFeature::State;
    using ChildAction = typename ChildFeature::Action;

    ScopedStore(std::shared_ptr<Parent> parent, Scope<ParentFeature, ChildFeature> scope)
        : parent_(std::move(parent)), scope_(std::move(scope)) {}

    ChildState& state() override {
        ChildState* child = scope_.state(parent_->state());
        if (!child) {
            throw std::logic_error("The state of " +
                                   detail::demangledTypeName(typeid(ChildFeature)) +
                                   " is absent in its parent's");
        }
        return *child;
    }
    void send(ChildAction action) override { parent_->send(scope_.embed(std::move(action))); }
    Subscription subscribe(std::function<void()> onChange) override {
        return parent_->subscribe(
            [weak = std::weak_ptr(parent_), lens = scope_.state, onChange = std::move(onChange)] {
                auto parent = weak.lock();
                if (parent && lens(parent->state())) {
                    onChange();
                }
            });
    }

  private:
    std::shared_ptr<Parent> parent_;
    Scope<ParentFeature, ChildFeature> scope_;
};

}  // namespace detail

template <class Feature>
class Store {
  public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;

    explicit Store(State initial, Dependencies dependencies = Dependencies::forCurrentProcess(),
                   std::shared_ptr<MainExecutor> executor = mainExecutor())
        : backend_(std::make_shared<detail::RootStore<Feature>>(
              std::move(initial), std::move(dependencies), std::move(executor))) {}

    // Main thread only, like send().
    const State& state() const { return backend_->state(); }
    void send(Action action) const {
        // A subscriber may drop the last handle to this store while the action is
        // handled; the store must live until the call returns.
        const auto keepAlive = backend_;
        keepAlive->send(std::move(action));
    }

    // `onChange` runs on the main thread after each action the store handled.
    [[nodiscard]] Subscription subscribe(std::function<void(const State&)> onChange) const {
        return backend_->subscribe(
            [weak = std::weak_ptr(backend_), onChange = std::move(onChange)] {
                if (auto backend = weak.lock()) {
                    onChange(backend->state());
                }
            });
    }

    // A store of a child feature that reads its state from this store's and sends its
    // actions through it.
    template <class ChildFeature>
    Store<ChildFeature> scope(Scope<Feature, ChildFeature> scope) const {
        return Store<ChildFeature>(std::make_shared<detail::ScopedStore<Feature, ChildFeature>>(
            backend_, std::move(scope)));
    }

  private:
    template <class>
    friend class Store;
    explicit Store(std::shared_ptr<detail::StoreBackend<State, Action>> backend)
        : backend_(std::move(backend)) {}

    std::shared_ptr<detail::StoreBackend<State, Action>> backend_;
};

}  // namespace dictova
