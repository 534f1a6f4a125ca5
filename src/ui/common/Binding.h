// The three ways a settings page changes the settings record; each section says which one a
// control uses:
//  - recordBinding: hands the whole record, one field changed, to the feature as one action
//    (the settings feature's `binding`, which stores it and tells the application);
//  - actionBinding: reads the field and, when changed, sends a feature action of its own;
//  - sharedBinding: changes the shared value directly under its lock and sends nothing.
// A control reads `get` when the page renders and calls `set` only for the user's change.
#pragma once

#include <functional>
#include <utility>

#include "arch/Shared.h"
#include "arch/Store.h"

namespace dictova {

template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

template <class Feature, class Record, class T, class MakeAction>
Binding<T> recordBinding(Store<Feature> store,
                         std::function<Record(const typename Feature::State&)> record,
                         T Record::*field, MakeAction makeAction) {
    return {[store, record, field] { return record(store.state()).*field; },
            [store, record, field, makeAction](const T& value) {
                Record changed = record(store.state());
                changed.*field = value;
                store.send(makeAction(std::move(changed)));
            }};
}

template <class T>
Binding<T> actionBinding(std::function<T()> get, std::function<void(const T&)> send) {
    return {std::move(get), std::move(send)};
}

template <class Record, class T>
Binding<T> sharedBinding(Shared<Record> shared, T Record::*field) {
    return {[shared, field] { return shared.get().*field; },
            [shared, field](const T& value) {
                shared.withLock([&](Record& record) { record.*field = value; });
            }};
}

}  // namespace dictova
