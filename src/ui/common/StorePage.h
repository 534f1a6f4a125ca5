// How a page of the main window is built.
//
// A page is two parts:
//  - a presenter: a pure function from the feature's state to a view model, a plain struct
//    of what the page shows (texts, flags, rows). It has no Qt widgets and is where the
//    page's logic is tested;
//  - a widget, a StorePage subclass, that renders the view model. It renders again after
//    every change of the store (skipping a view model equal to the one on screen) and after
//    every change of the interface language, and it changes state only by sending actions.
//
// Widgets take display texts: render() looks fixed texts up with localized() each time, so
// a language switch needs nothing but the re-render. The main window destroys a page when
// its tab is left and builds a new one when it is shown again, so whatever the widget holds
// itself (an open sheet, a chosen section) starts over while the feature's state survives.
//
//     struct CounterViewModel { QString title; bool canReset; bool operator==(...) const; };
//     CounterViewModel presentCounter(const CounterFeature::State&);
//
//     class CounterPage : public StorePage<CounterFeature, CounterViewModel> {
//       public:
//         explicit CounterPage(Store<CounterFeature> store)
//             : StorePage(std::move(store), presentCounter) { ...build widgets...; start(); }
//       protected:
//         void render(const CounterViewModel& model) override { ... }
//     };
#pragma once

#include <QEvent>
#include <QWidget>

#include <concepts>
#include <functional>
#include <optional>
#include <utility>

#include "arch/Store.h"

namespace dictova {

template <class Feature, class ViewModel>
class StorePage : public QWidget {
  public:
    using State = typename Feature::State;
    using Presenter = std::function<ViewModel(const State&)>;

    StorePage(Store<Feature> store, Presenter present, QWidget* parent = nullptr)
        : QWidget(parent), store_(std::move(store)), present_(std::move(present)) {}

    const Store<Feature>& store() const { return store_; }
    // The view model on screen; none before start().
    const std::optional<ViewModel>& viewModel() const { return shown_; }

  protected:
    virtual void render(const ViewModel& model) = 0;

    // Renders the current state and follows the store from then on. Called at the end of
    // the subclass's constructor, once its widgets exist.
    void start() {
        refresh(false);
        subscription_ = store_.subscribe([this](const State&) { refresh(false); });
    }

    void send(typename Feature::Action action) const { store_.send(std::move(action)); }

    // Renders again after a change the store does not announce (a shared value or another
    // source the presenter also reads); skipped while the page is not shown.
    void refreshFromState() {
        if (shown_) {
            refresh(false);
        }
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange && shown_) {
            render(*shown_);
        }
        QWidget::changeEvent(event);
    }

  private:
    void refresh(bool force) {
        ViewModel next = present_(store_.state());
        if constexpr (std::equality_comparable<ViewModel>) {
            if (!force && shown_ && *shown_ == next) {
                return;
            }
        }
        shown_ = std::move(next);
        render(*shown_);
    }

    Store<Feature> store_;
    Presenter present_;
    std::optional<ViewModel> shown_;
    Subscription subscription_;
};

}  // namespace dictova
