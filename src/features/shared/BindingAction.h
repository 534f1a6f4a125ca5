// A view's write of one state field, sent as an action so that the change goes through the
// store like every other: `BindingAction<State>::set("showAllModels", &State::showAllModels,
// true)`. Two bindings are equal when they name the same field and carry the same value (as
// describe() prints it), which is what a TestStore needs to check a received binding.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "arch/Describe.h"

namespace dictova {

template <class State>
class BindingAction {
  public:
    // A secret value (an API-key input) compares like any other but never prints.
    template <class T, class V>
    static BindingAction set(std::string keyPath, T State::*member, V&& value,
                             FieldPrivacy privacy = FieldPrivacy::plain) {
        auto stored = std::make_shared<const T>(std::forward<V>(value));
        std::string text = describe(*stored, true);
        return BindingAction(std::move(keyPath), std::move(text), privacy,
                             [member, stored](State& state) { state.*member = *stored; });
    }

    // The binding step: writes the value into the state.
    void apply(State& state) const { apply_(state); }

    const std::string& keyPath() const { return keyPath_; }

    friend bool operator==(const BindingAction& a, const BindingAction& b) {
        return a.keyPath_ == b.keyPath_ && a.valueText_ == b.valueText_;
    }

    friend std::ostream& operator<<(std::ostream& out, const BindingAction& binding) {
        out << "binding(" << binding.keyPath_ << ": ";
        if (binding.privacy_ == FieldPrivacy::secret) {
            out << detail::secretPlaceholder;
        } else if (binding.privacy_ == FieldPrivacy::privateValue &&
                   !detail::revealsPrivateFields()) {
            out << detail::privatePlaceholder;
        } else {
            out << binding.valueText_;
        }
        return out << ")";
    }

  private:
    BindingAction(std::string keyPath, std::string valueText, FieldPrivacy privacy,
                  std::function<void(State&)> apply)
        : keyPath_(std::move(keyPath)),
          valueText_(std::move(valueText)),
          privacy_(privacy),
          apply_(std::move(apply)) {}

    std::string keyPath_;
    std::string valueText_;
    FieldPrivacy privacy_;
    std::function<void(State&)> apply_;
};

}  // namespace dictova
