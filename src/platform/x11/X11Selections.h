#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/pasteboard/PasteboardBackend.h"
#include "platform/x11/X11Display.h"

namespace dictova {

// The X11 CLIPBOARD and PRIMARY selections, read and owned on connections of our own. A thread
// of ours answers the requests of other programs for what we own (large contents in INCR
// chunks) and counts every change of the clipboard's owner, ours or anyone's, through XFixes.
class X11Selections {
  public:
    // The display named by `name` (empty: $DISPLAY); null when it cannot be opened. Contents
    // larger than `chunkLimit` bytes are handed out in pieces of that size.
    static std::unique_ptr<X11Selections> open(const std::string& name = "",
                                               std::size_t chunkLimit = 256 * 1024);
    ~X11Selections();
    X11Selections(const X11Selections&) = delete;
    X11Selections& operator=(const X11Selections&) = delete;

    // The targets of `wanted` that the owner offers, in the owner's order, with their bytes.
    // Empty when nobody owns the selection or the owner does not answer in time.
    PasteboardItem read(PasteSelection selection, const std::vector<std::string>& wanted,
                        std::chrono::milliseconds timeout = std::chrono::seconds(1));
    // Every target the owner offers, by name (TARGETS itself and its kin included).
    std::vector<std::string> targets(PasteSelection selection,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(1));
    // Takes the selection over, offering these targets. UTF8_STRING and
    // "text/plain;charset=utf-8" stand for each other, and STRING and TEXT are offered as
    // well. False when the server did not make us the owner.
    bool own(PasteSelection selection, PasteboardItem contents);
    // Leaves the selection without an owner, when it is ours.
    void disown(PasteSelection selection);
    // Moves on every change of the clipboard's owner.
    std::uint64_t changeCount() const { return changeCount_.load(); }
    // Where the stream of answered requests stands: a mark for asksSince.
    std::uint64_t requestMark() const;
    // What the application of `window` asked after `mark`: toolkits ask from hidden windows of
    // their own, so any window of the same X client counts, and so does any client of
    // `process` (the window's, 0: not known), as some programs read the clipboard on a
    // connection of its own. Our own process counts only on the window's connection: the
    // reads of ours are no application's fetch. TARGETS counts as a look at the types, the
    // bytes of a type as a fetch (TIMESTAMP as neither). Only the latest requests are
    // remembered, plenty for the paste that waits on them.
    SelectionAsks asksSince(std::uint64_t mark, unsigned long window,
                            std::int64_t process = 0) const;
    // Called on the selection thread after each answered request and each change of the
    // clipboard's owner; empty: nobody.
    void setListener(std::function<void()> listener);

  private:
    struct Transfer;
    struct Owned;

    X11Selections(std::unique_ptr<X11Display> owner, std::unique_ptr<X11Display> reader,
                  std::size_t chunkLimit);
    void run();
    void runOnOwnerThread(std::function<void()> task);
    void handle(void* event);
    void answer(void* request);
    void sendNextChunk(Transfer& transfer);
    unsigned long serverTime();
    unsigned long atom(const std::string& name, bool onOwner);
    std::string atomName(unsigned long atom);
    bool convert(unsigned long selection, unsigned long target, std::string& bytes,
                 unsigned long& type, std::chrono::milliseconds timeout);
    bool readProperty(unsigned long property, std::string& bytes, unsigned long& type, int& format,
                      std::chrono::steady_clock::time_point deadline);

    std::size_t chunkLimit_;
    std::atomic<std::uint64_t> changeCount_{0};
    // One answered request: whose window asked, the process behind it (0: not known), and
    // what for.
    struct Ask {
        std::uint64_t sequence = 0;
        unsigned long requestor = 0;
        std::int64_t process = 0;
        bool types = false;
    };
    void noteAsk(unsigned long requestor, bool types);
    // The process of the X client that asked; 0 when the server cannot tell.
    std::int64_t requestorProcess(unsigned long requestor);
    void tellListener();
    mutable std::mutex asksMutex_;
    std::deque<Ask> asks_;
    std::uint64_t requestMark_ = 0;
    std::mutex listenerMutex_;
    std::function<void()> listener_;
    // The bits of a resource id that one X client picks itself; the rest names the client.
    unsigned long resourceMask_ = 0;

    // Owner thread.
    std::unique_ptr<X11Display> owner_;
    unsigned long ownerWindow_ = 0;
    int xfixesEventBase_ = -1;
    std::map<unsigned long, std::shared_ptr<Owned>> owned_;
    std::vector<std::unique_ptr<Transfer>> transfers_;

    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    bool stopping_ = false;
    std::thread thread_;

    // Readers take turns on their own connection.
    std::mutex readerMutex_;
    std::unique_ptr<X11Display> reader_;
    unsigned long readerWindow_ = 0;
};

}  // namespace dictova
