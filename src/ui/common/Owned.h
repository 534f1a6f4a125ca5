// Widgets and layouts belong to their Qt parent, which deletes them. makeOwned builds one
// whose constructor arguments include that parent (or which is added to a layout or parent
// right away), so ownership passes to Qt at once and no code of ours deletes it.
#pragma once

#include <memory>
#include <utility>

namespace dictova {

template <class T, class... Args>
T* makeOwned(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

}  // namespace dictova
