// The calls a test's fakes received, in order, from any thread: fakes note a readable line per
// call and the test compares the lines.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dictova::testing {

class CallLog {
  public:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls that start with one of the prefixes.
    std::vector<std::string> only(std::initializer_list<std::string_view> prefixes) const {
        std::vector<std::string> kept;
        for (const auto& call : all()) {
            if (std::any_of(prefixes.begin(), prefixes.end(),
                            [&](std::string_view p) { return call.starts_with(p); })) {
                kept.push_back(call);
            }
        }
        return kept;
    }
    bool contains(std::string_view call) const {
        std::lock_guard lock(mutex_);
        return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
    }
    int count(std::string_view call) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace dictova::testing
