// Values that several features, clients and views hold at once. Every handle
// declared with the same key sees one value, changes it under one lock and is told
// about changes on the main thread. File-backed values load their document on the
// first declaration and write it back atomically from a writer thread, coalescing
// bursts of changes.
//
// A handle is a reference: copies share the value, and a const handle (one captured
// by an effect's lambda) can still change it. Values live until the process ends;
// tests call resetSharedValuesForTesting() when they end, before they remove the
// folders their documents live in.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "arch/Describe.h"
#include "arch/MainExecutor.h"
#include "arch/Subscription.h"

namespace dictova {

// Takes a written document's bytes piece by piece, in order.
using DocumentSink = std::function<void(std::string_view piece)>;

template <class T>
struct FileCodec {
    // May throw: that write fails like one the disk refused (logged, told, tried again).
    std::function<std::string(const T&)> encode;
    std::function<T(const std::string&)> decode;  // throws on a document it cannot read
    // When set, writes use it instead of `encode`: the same bytes, handed to the sink as they
    // are made, so that a document of tens of megabytes (a long history) is never held whole.
    // It may throw as `encode` may; what it gave the sink by then is discarded.
    std::function<void(const T&, const DocumentSink&)> encodeInPieces = {};
};

// Writes every pending file-backed value now, tries once more those that failed before, and
// returns when that is done: with the documents that could still not be written (their values
// stay in memory). The application calls it at quit.
std::vector<std::filesystem::path> flushSharedWrites();

// Called on the writer's thread when a document could not be written (the disk refused it, or
// its value could not be encoded), with its path and the cause, once per run of failures: it is
// told again only after a write of that document succeeded in between. The value stays in memory
// and the writer tries again by itself, so nothing is lost while the disk is full or the folder
// read-only. Empty removes the observer.
using SharedWriteFailureObserver =
    std::function<void(const std::filesystem::path& file, const std::string& cause)>;
void setSharedWriteFailureObserver(SharedWriteFailureObserver observer);

// Forgets every declared value (after writing pending ones), so the next
// declaration starts afresh: from its default, or from its file as it is now.
void resetSharedValuesForTesting();

namespace detail {

class SharedBoxBase {
  public:
    SharedBoxBase(std::type_index type, std::string typeName)
        : type(type), typeName(std::move(typeName)) {}
    virtual ~SharedBoxBase() = default;
    SharedBoxBase(const SharedBoxBase&) = delete;
    SharedBoxBase& operator=(const SharedBoxBase&) = delete;

    const std::type_index type;
    const std::string typeName;
    std::string key;

    // File backing; `writable` turns false when an unreadable document could not be
    // moved aside, so that writing would destroy the user's only copy.
    std::optional<std::filesystem::path> file;
    bool writable = true;
    std::mutex writeMutex;
    bool writeScheduled = false;  // guarded by the writer's lock
    bool writeFailing = false;    // guarded by writeMutex

    // Hands the current value's document bytes to `sink`. Throws what the codec or the sink
    // throws.
    virtual void encodeForWrite(const DocumentSink& sink) = 0;
};

// Finds the value declared under `key` or stores the one `make` builds; a value of
// another type under the same key is a programming error (reported, then thrown).
std::shared_ptr<SharedBoxBase> declareShared(
    const std::string& key, const std::type_info& type,
    const std::function<std::shared_ptr<SharedBoxBase>()>& make);

// The registry key of a file-backed value: its absolute, normalised path.
std::string fileKey(const std::filesystem::path& file);

// Far beyond any history a person dictates; a bigger file is not one of our documents.
inline constexpr std::uint64_t maximumDocumentSize = 256ull * 1024 * 1024;

// Reads a document for its first declaration. Nothing when the file is missing or
// empty. `decode` turns the bytes into a value; when reading or decoding fails the
// file is moved aside (and logged) and nothing is returned. `writable` turns false
// when the unreadable file could not be moved aside.
// Only a regular file (a symbolic link to one is fine) of at most maximumDocumentSize bytes is
// read; a FIFO, a device or a larger file is unreadable, without waiting on it.
std::optional<std::string> readSharedDocument(const std::filesystem::path& file, bool& writable);
void keepUnreadableDocument(const std::filesystem::path& file, const std::string& reason,
                            bool& writable);

void scheduleSharedWrite(const std::shared_ptr<SharedBoxBase>& box);

template <class T>
class SharedBox final : public SharedBoxBase, public std::enable_shared_from_this<SharedBox<T>> {
  public:
    SharedBox(T initial, FileCodec<T> codec)
        : SharedBoxBase(typeid(T), demangledTypeName(typeid(T))),
          codec(std::move(codec)),
          current_(std::make_shared<Held>(std::move(initial))) {}

    // Recursive so that a body given to withLock may read the value it is changing.
    std::recursive_mutex mutex;
    FileCodec<T> codec;

    // The value; with the lock held.
    const T& value() const { return current_->value; }

    // The value to change, with the lock held. A value that a snapshot still shares is copied
    // first, so every snapshot keeps the value it was taken of.
    T& beginChange() {
        // Acquire: what the last holder of a snapshot read of the value happened before.
        if (current_->snapshots.load(std::memory_order_acquire) > 0) {
            current_ = std::make_shared<Held>(std::as_const(current_->value));
        }
        ++changing_;
        return current_->value;
    }

    // The value as it is now, kept by the caller for as long as it likes: no copy is made
    // unless the value changes while it is kept.
    std::shared_ptr<const T> snapshot() {
        std::lock_guard lock(mutex);
        return share();
    }

    void encodeForWrite(const DocumentSink& sink) override {
        // The document is made from a snapshot, outside the lock: a long history takes tens of
        // milliseconds to encode, and changes and readers must not wait for it.
        const std::shared_ptr<const T> value = snapshot();
        if (codec.encodeInPieces) {
            codec.encodeInPieces(*value, sink);
        } else {
            sink(codec.encode(*value));
        }
    }

    // Called with the value's lock held, right after a change begun with beginChange();
    // releases it.
    void didChange(std::unique_lock<std::recursive_mutex>& lock) {
        std::shared_ptr<const T> snapshot;
        if (hasSubscribers()) {
            // A change inside another one is not finished when this one is: its subscribers get
            // a copy of the value as it is at this point.
            snapshot = changing_ > 1 ? std::make_shared<const T>(current_->value) : share();
        }
        --changing_;
        lock.unlock();
        if (snapshot) {
            mainExecutor()->post([weak = this->weak_from_this(), snapshot] {
                if (auto box = weak.lock()) {
                    box->deliver(*snapshot);
                }
            });
        }
        if (file) {
            scheduleSharedWrite(this->shared_from_this());
        }
    }

    Subscription subscribe(std::function<void(const T&)> onChange) {
        return subscribers_.add(std::move(onChange));
    }

  private:
    bool hasSubscribers() const { return !subscribers_.empty(); }
    void deliver(const T& snapshot) const { subscribers_.notify(snapshot); }

    // The value with a count of the snapshots that share it.
    struct Held {
        explicit Held(T value) : value(std::move(value)) {}
        T value;
        std::atomic<int> snapshots = 0;
    };

    // A snapshot of the current value, with the lock held.
    std::shared_ptr<const T> share() {
        current_->snapshots.fetch_add(1, std::memory_order_relaxed);
        return std::shared_ptr<const T>(&current_->value, [held = current_](const T*) {
            held->snapshots.fetch_sub(1, std::memory_order_release);
        });
    }

    Subscribers<const T&> subscribers_;
    // Shared with the snapshots taken of it (subscribers' deliveries, the writer's document);
    // replaced by a copy when it changes while one is out.
    std::shared_ptr<Held> current_;
    int changing_ = 0;  // withLock bodies running on the value, counting nested ones
};

}  // namespace detail

template <class T>
class Shared {
  public:
    // The process-wide value under `key`; `defaultValue` counts only for the first
    // declaration.
    static Shared inMemory(const std::string& key, T defaultValue) {
        return Shared(declare(key, [&] {
            auto box =
                std::make_shared<detail::SharedBox<T>>(std::move(defaultValue), FileCodec<T>{});
            box->key = key;
            return box;
        }));
    }

    // The value stored in `file`. The first declaration reads it: a missing or empty
    // file gives `defaultValue`; a file that cannot be read is moved aside to
    // "<name>.unreadable-<unix time><extension>" and the default stands.
    static Shared fileStorage(const std::filesystem::path& file, T defaultValue,
                              FileCodec<T> codec) {
        const std::string key = detail::fileKey(file);
        return Shared(declare(key, [&] {
            bool writable = true;
            std::optional<T> loaded;
            if (auto bytes = detail::readSharedDocument(key, writable)) {
                try {
                    loaded.emplace(codec.decode(*bytes));
                } catch (const std::exception& error) {
                    detail::keepUnreadableDocument(key, error.what(), writable);
                }
            }
            auto box = std::make_shared<detail::SharedBox<T>>(
                loaded ? std::move(*loaded) : std::move(defaultValue), std::move(codec));
            box->key = key;
            box->file = std::filesystem::path(key);
            box->writable = writable;
            return box;
        }));
    }

    T get() const {
        std::lock_guard lock(box_->mutex);
        return box_->value();
    }

    // The value as it is now, without a copy: what a reader of a long history wants. While it is
    // kept, the next change copies the value instead of changing it in place, so keep it no
    // longer than the reading.
    std::shared_ptr<const T> snapshot() const { return box_->snapshot(); }

    // Runs `body` on the value under its lock, then tells subscribers and schedules
    // the file write (also when `body` throws: it may have changed the value).
    template <class F>
    auto withLock(F&& body) const -> std::invoke_result_t<F, T&> {
        std::unique_lock lock(box_->mutex);
        T& value = box_->beginChange();
        struct AfterChange {
            detail::SharedBox<T>& box;
            std::unique_lock<std::recursive_mutex>& lock;
            ~AfterChange() { box.didChange(lock); }
        } afterChange{*box_, lock};
        return std::forward<F>(body)(value);
    }

    void set(T value) const {
        withLock([&](T& current) { current = std::move(value); });
    }

    // `onChange` runs on the main thread with the value as it was after each change.
    [[nodiscard]] SharedSubscription subscribe(std::function<void(const T&)> onChange) const {
        return box_->subscribe(std::move(onChange));
    }

    const std::string& key() const { return box_->key; }

    // Handles are equal when they share one value; what it holds is read with get().
    friend bool operator==(const Shared& a, const Shared& b) { return a.box_ == b.box_; }

  private:
    explicit Shared(std::shared_ptr<detail::SharedBox<T>> box) : box_(std::move(box)) {}

    template <class Make>
    static std::shared_ptr<detail::SharedBox<T>> declare(const std::string& key, Make&& make) {
        auto box = detail::declareShared(
            key, typeid(T), [&]() -> std::shared_ptr<detail::SharedBoxBase> { return make(); });
        return std::static_pointer_cast<detail::SharedBox<T>>(box);
    }

    std::shared_ptr<detail::SharedBox<T>> box_;
};

}  // namespace dictova
