#pragma once

#include <new>
#include <utility>

namespace dictova::log_detail {

// Holds a process-wide object that is never destroyed, so threads still
// logging while static destructors run never meet a dead logger or sink list.
template <class T>
class Immortal {
  public:
    template <class... A>
    explicit Immortal(A&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<A>(args)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace dictova::log_detail
