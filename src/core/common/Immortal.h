#pragma once

#include <new>
#include <utility>

namespace dictova {

// Holds a process-wide object that is never destroyed, so threads still running
// while static destructors run (loggers, the document writer) never meet a dead one.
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

}  // namespace dictova
