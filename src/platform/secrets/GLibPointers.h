// Owning pointers for the GLib objects the keyring layer holds, so every exit path of a call
// drops its references and errors.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace dictova::glib {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

// Collects a GError out-parameter: `call(..., error.out())`.
class ErrorSlot {
  public:
    GError** out() { return &raw_; }
    ~ErrorSlot() {
        if (raw_ != nullptr) {
            g_error_free(raw_);
        }
    }
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;

    explicit operator bool() const { return raw_ != nullptr; }
    int code() const { return raw_ != nullptr ? raw_->code : 0; }
    std::string message() const {
        return raw_ != nullptr && raw_->message != nullptr ? raw_->message : "";
    }

  private:
    GError* raw_ = nullptr;
};

}  // namespace dictova::glib
