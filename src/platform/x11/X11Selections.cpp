/*
 * Owns and reads the X selections over two display connections. After construction the owner
 * connection belongs to one thread, which takes or gives up a selection, answers requests, sends
 * large contents in chunks and counts clipboard changes; callers hand it work through a task queue
 * and a wake pipe. Reads go over the second connection under readerMutex_, so a read of contents
 * held here can wait while the owner thread answers it. Answered requests are numbered, so a
 * caller can take a mark, trigger a paste and then ask who has fetched since.
 */
#include "platform/x11/X11Selections.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include "core/log/DictovaLog.h"
#include "platform/x11/ActiveWindow.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

// Counted from the start of a transfer, not from its last chunk, so a requestor that is slow but
// still reading is dropped after this time too.
constexpr auto kTransferPatience = 10s;
// Answered requests remembered for asksSince: a clipboard manager and a few applications
// asking for a handful of types each around one paste.
constexpr std::size_t kRememberedAsks = 256;
constexpr const char* kUtf8 = "UTF8_STRING";
constexpr const char* kPlainUtf8 = "text/plain;charset=utf-8";

const char* selectionName(PasteSelection selection) {
    return selection == PasteSelection::clipboard ? "CLIPBOARD" : "PRIMARY";
}

// The first entry of that type wins. The pointer leads into the contents and holds only as long as
// they are left unchanged; null means no such type, while an entry with empty bytes is still
// found.
const std::string* find(const PasteboardItem& contents, std::string_view name) {
    for (const auto& [type, bytes] : contents) {
        if (type == name) {
            return &bytes;
        }
    }
    return nullptr;
}

// UTF8_STRING wins when both spellings of UTF-8 text are present. Null means the contents hold no
// text, and then no text aliases are offered either.
const std::string* utf8Text(const PasteboardItem& contents) {
    if (const std::string* text = find(contents, kUtf8)) {
        return text;
    }
    return find(contents, kPlainUtf8);
}

// STRING is Latin-1: offered only for text that Latin-1 can hold.
std::optional<std::string> latin1(const std::string& utf8) {
    std::string result;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // The increment also steps over the second byte, so the loop goes on with the next
            // character.
            const auto next = static_cast<unsigned char>(utf8[++i]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // The lead byte gives the top two bits and the second byte the low six: C3 A9 becomes
            // C0 | 29 = E9, and C2 A3 becomes 80 | 23 = A3.
            result.push_back(static_cast<char>(((c & 0x03) << 6) | (next & 0x3F)));
        } else {
            // Reached by a character above U+00FF, such as one starting with E2, and by a lead
            // byte cut off at the end of the text. One such byte rejects the whole text; nothing
            // is replaced or dropped.
            return std::nullopt;
        }
    }
    return result;
}

// The names offered for the contents: its own, and the usual names of its text.
std::vector<std::string> offeredNames(const PasteboardItem& contents) {
    // Contents with UTF8_STRING and text/html give those two first, then text/plain;charset=utf-8
    // and TEXT, and STRING if the text fits. A name the contents already carry is not repeated.
    // Whatever is listed here must get an answer from answerFor, or a requestor is refused a type
    // it was promised.
    std::vector<std::string> names;
    for (const auto& entry : contents) {
        names.push_back(entry.first);
    }
    if (const std::string* text = utf8Text(contents)) {
        for (const char* alias : {kUtf8, kPlainUtf8, "TEXT"}) {
            if (std::find(names.begin(), names.end(), alias) == names.end()) {
                names.emplace_back(alias);
            }
        }
        if (!find(contents, "STRING") && latin1(*text)) {
            names.emplace_back("STRING");
        }
    }
    return names;
}

// The bytes and type name a request for `target` gets.
std::optional<std::pair<std::string, std::string>> answerFor(const PasteboardItem& contents,
                                                             const std::string& target) {
    // An exact entry goes out unchanged, before any alias is derived from the text.
    if (const std::string* bytes = find(contents, target)) {
        return std::pair{target, *bytes};
    }
    const std::string* text = utf8Text(contents);
    if (text == nullptr) {
        return std::nullopt;
    }
    if (target == kUtf8 || target == kPlainUtf8) {
        return std::pair{target, *text};
    }
    if (target == "TEXT") {
        // TEXT leaves the encoding to the owner, so the reply carries the name of the real
        // encoding instead of the target's own.
        return std::pair{std::string(kUtf8), *text};
    }
    if (target == "STRING") {
        if (auto converted = latin1(*text)) {
            return std::pair{target, *converted};
        }
    }
    return std::nullopt;
}

}  // namespace

// What one selection holds while it is ours, with the server time at which it was taken. Requests
// are checked against that time.
struct X11Selections::Owned {
    PasteboardItem contents;
    Time time = CurrentTime;
};

// One set of contents on its way out in chunks. It has its own copy of the bytes, so new contents
// or the loss of the selection do not disturb a transfer under way. The requestor's window and the
// property together identify it when a deletion is reported.
struct X11Selections::Transfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::string data;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point started;
    bool finished = false;
};

// Null if either connection cannot be opened, so an existing object starts with both.
std::unique_ptr<X11Selections> X11Selections::open(const std::string& name,
                                                   std::size_t chunkLimit) {
    auto owner = X11Display::open(name);
    auto reader = X11Display::open(name);
    if (!owner || !reader) {
        return nullptr;
    }
    // The floor keeps a chunk from having no bytes: a zero-length chunk means the end of a
    // transfer, so a limit of 0 would finish it before any data had gone out.
    return std::unique_ptr<X11Selections>(new X11Selections(
        std::move(owner), std::move(reader), std::max<std::size_t>(chunkLimit, 1024)));
}

X11Selections::X11Selections(std::unique_ptr<X11Display> owner, std::unique_ptr<X11Display> reader,
                             std::size_t chunkLimit)
    : chunkLimit_(chunkLimit), owner_(std::move(owner)), reader_(std::move(reader)) {
    // The server's own limit on one request bounds a chunk too.
    const long maxRequest = XExtendedMaxRequestSize(owner_->get()) > 0
                                ? XExtendedMaxRequestSize(owner_->get())
                                : XMaxRequestSize(owner_->get());
    // The server states its limit in units of four bytes, and 1024 bytes are left for the rest of
    // the request. A limit of 65535 units gives 65535 * 4 - 1024 = 261116 bytes.
    const auto serverLimit = static_cast<std::size_t>(maxRequest) * 4 - 1024;
    chunkLimit_ = std::min(chunkLimit_, serverLimit);

    Display* display = owner_->get();
    // Every client of a server gets ids under the same mask, announced at the connection.
    resourceMask_ = xcb_get_setup(XGetXCBConnection(display))->resource_id_mask;
    const Window root = DefaultRootWindow(display);
    // The window is never mapped; it exists to own selections and to receive their events.
    // Property changes are selected on it because serverTime reads the time from such an event.
    ownerWindow_ = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, ownerWindow_, PropertyChangeMask);
    int errorBase = 0;
    // With XFixes the server reports every change of the clipboard's owner, also between other
    // clients, and the loss of an owner whose window or connection goes away.
    if (XFixesQueryExtension(display, &xfixesEventBase_, &errorBase)) {
        XFixesSelectSelectionInput(display, root, XInternAtom(display, "CLIPBOARD", False),
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    } else {
        // A negative base marks XFixes as missing. The change count then covers only what own and
        // disown do themselves, and handle matches no XFixes event.
        xfixesEventBase_ = -1;
    }
    XSync(display, False);

    Display* readerDisplay = reader_->get();
    readerWindow_ = XCreateSimpleWindow(readerDisplay, DefaultRootWindow(readerDisplay), -10, -10,
                                        1, 1, 0, 0, 0);
    // Large contents arrive as a series of property changes on this window, which readProperty
    // waits for.
    XSelectInput(readerDisplay, readerWindow_, PropertyChangeMask);
    XSync(readerDisplay, False);

    int fds[2] = {-1, -1};
    // Both ends are non-blocking: the owner thread empties the pipe by reading until nothing is
    // left, which would hang on a blocking end.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
    // Started last, because run uses the connection, the XFixes base and the pipe set up above,
    // and from here on the owner connection is that thread's alone.
    thread_ = std::thread([this] { run(); });
}

X11Selections::~X11Selections() {
    {
        // The flag is set before the byte is written. If the thread is woken by that byte, it
        // finds the flag on its next pass and cannot go back to sleep without having seen it.
        std::lock_guard lock(tasksMutex_);
        stopping_ = true;
    }
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
    }
    // The join comes before the pipe is closed, since the thread polls and reads it until it
    // returns.
    thread_.join();
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

// Each pass runs the queued tasks, then the pending events, then drops old transfers and sleeps.
// Since owned_ and transfers_ are touched only on this thread, they need no lock.
void X11Selections::run() {
    Display* display = owner_->get();
    const int fd = ConnectionNumber(display);
    while (true) {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(tasksMutex_);
            // The queue is taken in one swap so that tasks run without the lock and others can
            // queue meanwhile.
            tasks.swap(tasks_);
            // Tasks queued before the stop still run, as their callers are blocked until they do;
            // the thread leaves on the pass that finds none.
            if (stopping_ && tasks.empty()) {
                return;
            }
        }
        for (auto& task : tasks) {
            task();
        }
        // This must come after the tasks: their round trips to the server can move events from the
        // socket into Xlib's own queue, where the poll below would not see them.
        while (!owner_->isBroken() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(&event);
        }
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& transfer) {
            return transfer->finished || now - transfer->started > kTransferPatience;
        });
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd, POLLIN, 0}};
        // A dead connection is left out, as its socket would report at once and turn the loop into
        // a busy one. The pipe stays, so tasks are still run and their callers released.
        const nfds_t count = owner_->isBroken() ? 1 : 2;
        ::poll(fds, count, transfers_.empty() ? -1 : 1000);
        char drain[64];
        while (::read(wakeRead_, drain, sizeof drain) > 0) {
        }
    }
}

// Blocks until the task has run, which is why the task may capture the caller's locals by
// reference. It must not be called on the owner thread, which would then wait for itself; that
// includes the activity listener.
void X11Selections::runOnOwnerThread(std::function<void()> task) {
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back([&] {
            task();
            done.set_value();
        });
    }
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
    finished.wait();
}

// Atoms are the same on both connections. The flag picks the connection that the calling thread
// may use: the owner's on the owner thread, the reader's under readerMutex_. An unknown name is
// created.
unsigned long X11Selections::atom(const std::string& name, bool onOwner) {
    return XInternAtom(onOwner ? owner_->get() : reader_->get(), name.c_str(), False);
}

std::string X11Selections::atomName(unsigned long value) {
    char* name = XGetAtomName(reader_->get(), value);
    std::string result = name != nullptr ? name : "";
    if (name != nullptr) {
        XFree(name);
    }
    return result;
}

unsigned long X11Selections::serverTime() {
    // A zero-length append changes nothing but gets the server's time back in the event.
    Display* display = owner_->get();
    const Atom property = atom("DICTOVA_TIMESTAMP", true);
    XChangeProperty(display, ownerWindow_, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    // The round trip makes sure the event of the append has arrived before the queue is searched.
    XSync(display, False);
    XEvent event;
    while (XCheckTypedWindowEvent(display, ownerWindow_, PropertyNotify, &event)) {
        if (event.xproperty.atom == property) {
            return event.xproperty.time;
        }
    }
    // Without an event the result is CurrentTime, which is 0; contents stamped with it accept a
    // request of any time.
    return CurrentTime;
}

// Returns true only once the server names our window as owner. On failure the earlier contents of
// that selection are forgotten as well.
bool X11Selections::own(PasteSelection selection, PasteboardItem contents) {
    bool owned = false;
    runOnOwnerThread([&] {
        if (owner_->isBroken()) {
            return;
        }
        Display* display = owner_->get();
        const Atom name = atom(selectionName(selection), true);
        const Time time = serverTime();
        X11ErrorTrap trap(display);
        XSetSelectionOwner(display, name, ownerWindow_, time);
        // The server ignores a claim older than the last change of owner and reports no error, so
        // the result has to be asked for.
        owned = XGetSelectionOwner(display, name) == ownerWindow_;
        trap.sync();
        if (owned) {
            owned_[name] = std::make_shared<Owned>(Owned{std::move(contents), time});
            // With XFixes the change comes back as an event and is counted in handle; counting
            // here too would make it two.
            if (xfixesEventBase_ < 0 && selection == PasteSelection::clipboard) {
                ++changeCount_;
            }
        } else {
            owned_.erase(name);
        }
    });
    return owned;
}

void X11Selections::disown(PasteSelection selection) {
    runOnOwnerThread([&] {
        if (owner_->isBroken()) {
            return;
        }
        Display* display = owner_->get();
        const Atom name = atom(selectionName(selection), true);
        auto found = owned_.find(name);
        if (found == owned_.end()) {
            return;
        }
        owned_.erase(found);
        // Another client may have taken the selection while its event was still waiting here.
        // Clearing it then would wipe out that client's contents.
        if (XGetSelectionOwner(display, name) == ownerWindow_) {
            XSetSelectionOwner(display, name, None, serverTime());
            XSync(display, False);
            if (xfixesEventBase_ < 0 && selection == PasteSelection::clipboard) {
                ++changeCount_;
            }
        }
    });
}

void X11Selections::handle(void* raw) {
    XEvent& event = *static_cast<XEvent*>(raw);
    Display* display = owner_->get();
    if (event.type == SelectionRequest) {
        answer(&event);
    } else if (event.type == SelectionClear) {
        owned_.erase(event.xselectionclear.selection);
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        // A deleted property means the requestor has read the last piece and wants the next. One
        // deletion releases one chunk of one transfer.
        for (auto& transfer : transfers_) {
            if (!transfer->finished && transfer->requestor == event.xproperty.window &&
                transfer->property == event.xproperty.atom) {
                sendNextChunk(*transfer);
                break;
            }
        }
    } else if (xfixesEventBase_ >= 0 && event.type == xfixesEventBase_ + XFixesSelectionNotify) {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == XInternAtom(display, "CLIPBOARD", False)) {
            ++changeCount_;
            tellListener();
        }
    }
}

// The reply starts as a refusal, with no property, and becomes an acceptance only after data has
// been written to the requestor's window. A SelectionNotify goes out either way, so that the
// requestor does not wait in vain.
void X11Selections::answer(void* raw) {
    const XSelectionRequestEvent& request = static_cast<XEvent*>(raw)->xselectionrequest;
    Display* display = owner_->get();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = None;
    reply.xselection.time = request.time;
    // Clients older than ICCCM 2 leave the property out: the target names it then.
    const Atom property = request.property != None ? request.property : request.target;

    // Let go before the request is noted, which asks the server about the requestor.
    std::optional<X11ErrorTrap> trap(std::in_place, display);
    bool delivered = false;
    bool typesTold = false;
    auto found = owned_.find(request.selection);
    // A request older than our ownership was meant for the previous owner. With contents taken at
    // 5000, a request stamped 4000 is refused, while one stamped 6000 or CurrentTime is answered.
    if (found != owned_.end() &&
        (request.time == CurrentTime || request.time >= found->second->time)) {
        const PasteboardItem& contents = found->second->contents;
        // Looked up here and not through atomName, which uses the reader connection.
        const std::string target = [&] {
            char* name = XGetAtomName(display, request.target);
            std::string result = name != nullptr ? name : "";
            if (name != nullptr)
                XFree(name);
            return result;
        }();
        if (target == "TARGETS") {
            std::vector<Atom> atoms{atom("TARGETS", true), atom("TIMESTAMP", true)};
            for (const auto& name : offeredNames(contents)) {
                atoms.push_back(atom(name, true));
            }
            // Items of format 32 are passed to Xlib as longs, whatever the size of a long; Atom
            // has that size.
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()),
                            static_cast<int>(atoms.size()));
            reply.xselection.property = property;
            typesTold = true;
        } else if (target == "TIMESTAMP") {
            const long time = static_cast<long>(found->second->time);
            XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            reply.xselection.property = property;
        } else if (auto answer = answerFor(contents, target)) {
            const Atom type = atom(answer->first, true);
            if (answer->second.size() > chunkLimit_) {
                // Too large for one request: announce the size, then hand out a chunk each
                // time the requestor deletes the property.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long size = static_cast<long>(answer->second.size());
                XChangeProperty(display, request.requestor, property, atom("INCR", true), 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                auto transfer = std::make_unique<Transfer>();
                transfer->requestor = request.requestor;
                transfer->property = property;
                transfer->type = type;
                transfer->data = std::move(answer->second);
                transfer->started = std::chrono::steady_clock::now();
                transfers_.push_back(std::move(transfer));
            } else {
                XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(answer->second.data()),
                                static_cast<int>(answer->second.size()));
            }
            reply.xselection.property = property;
            delivered = true;
        }
    }
    if (reply.xselection.property == None) {
        char* name = XGetAtomName(display, request.target);
        DictovaLog::pasteboard().debug(
            "Selection request refused: target=%{public}s time=%lu owned=%lu",
            std::string(name != nullptr ? name : ""), static_cast<unsigned long>(request.time),
            found != owned_.end() ? static_cast<unsigned long>(found->second->time) : 0ul);
        if (name != nullptr) {
            XFree(name);
        }
    }
    // With an empty mask the event goes to the client that created the window, whatever events it
    // has selected.
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    // Synced before the request is noted: a chord posted once it is reaches the requestor
    // after the answer.
    const bool requestorGone = trap->sync();
    trap.reset();
    if (requestorGone) {
        // The requestor went away while we answered; nothing is owed to it any longer.
        std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& transfer) {
            return transfer->requestor == request.requestor;
        });
    } else if (delivered || typesTold) {
        // Lists of types and fetched data are noted apart. A TIMESTAMP answer and a refusal are
        // not noted.
        noteAsk(request.requestor, typesTold);
    }
}

// 0 stands for a process that could not be found. The trap covers a requestor whose window
// disappears during the lookup.
std::int64_t X11Selections::requestorProcess(unsigned long requestor) {
    Display* display = owner_->get();
    X11ErrorTrap trap(display);
    const std::int64_t process = clientProcess(display, requestor).value_or(0);
    trap.sync();
    return process;
}

void X11Selections::noteAsk(unsigned long requestor, bool types) {
    // Looked up before the lock is taken, so that asksSince and requestMark do not wait for the
    // server.
    const std::int64_t process = requestorProcess(requestor);
    {
        std::lock_guard lock(asksMutex_);
        asks_.push_back({++requestMark_, requestor, process, types});
        if (asks_.size() > kRememberedAsks) {
            asks_.pop_front();
        }
    }
    // Told after asksMutex_ is released, so the listener may call asksSince or requestMark.
    tellListener();
}

// The listener runs on the owner thread with listenerMutex_ held. It must therefore not call
// setListener, own or disown, and while it runs no request is answered.
void X11Selections::tellListener() {
    std::lock_guard lock(listenerMutex_);
    if (listener_) {
        listener_();
    }
}

// Waits for a call in progress, so once this returns the previous listener is no longer running.
void X11Selections::setListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

// Taken before a paste and passed to asksSince afterwards. With a mark of 41, the asks numbered 42
// and 43 count and 41 does not.
std::uint64_t X11Selections::requestMark() const {
    std::lock_guard lock(asksMutex_);
    return requestMark_;
}

SelectionAsks X11Selections::asksSince(std::uint64_t mark, unsigned long window,
                                       std::int64_t process) const {
    SelectionAsks seen;
    if (window == 0) {
        return seen;
    }
    // An unknown process is 0 and would match each ask whose process is unknown too. For our own
    // process only the window comparison counts.
    const bool byProcess = process > 0 && process != ::getpid();
    std::lock_guard lock(asksMutex_);
    for (const Ask& ask : asks_) {
        // The bits outside the mask name the client, so two windows of one application match
        // although the ids differ. With a mask of 0x1fffff, 0x2c00007 and 0x2c00101 both reduce to
        // 0x2c00000.
        const bool sameClient = (ask.requestor & ~resourceMask_) == (window & ~resourceMask_);
        if (ask.sequence > mark && (sameClient || (byProcess && ask.process == process))) {
            ++(ask.types ? seen.types : seen.fetches);
        }
    }
    return seen;
}

void X11Selections::sendNextChunk(Transfer& transfer) {
    Display* display = owner_->get();
    // With a limit of 100000, contents of 250000 bytes go out as 100000, 100000, 50000 and 0, each
    // after a deletion by the requestor.
    const std::size_t size = std::min(chunkLimit_, transfer.data.size() - transfer.offset);
    X11ErrorTrap trap(display);
    XChangeProperty(display, transfer.requestor, transfer.property, transfer.type, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.offset),
                    static_cast<int>(size));
    transfer.offset += size;
    // The zero-length chunk after the last one ends the transfer.
    if (size == 0) {
        transfer.finished = true;
        XSelectInput(display, transfer.requestor, NoEventMask);
    }
    // An error here means the requestor's window is gone. The transfer is only marked, since
    // handle is walking through transfers_; run erases it afterwards.
    if (trap.sync()) {
        transfer.finished = true;
    }
}

bool X11Selections::readProperty(unsigned long property, std::string& bytes, unsigned long& type,
                                 int& format, std::chrono::steady_clock::time_point deadline) {
    Display* display = reader_->get();
    auto readWhole = [&](std::string& out) {
        out.clear();
        long offset = 0;
        while (true) {
            Atom actualType = None;
            int actualFormat = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Offset and length count units of four bytes, so one call fetches at most 4 MiB and
            // larger values take several rounds.
            if (XGetWindowProperty(display, readerWindow_, property, offset, 1L << 20, False,
                                   AnyPropertyType, &actualType, &actualFormat, &count, &after,
                                   &data) != Success) {
                return false;
            }
            type = actualType;
            format = actualFormat;
            // Xlib hands out 32-bit items as longs.
            const std::size_t itemSize = actualFormat == 32   ? sizeof(long)
                                         : actualFormat == 16 ? sizeof(short)
                                                              : 1;
            if (data != nullptr) {
                out.append(reinterpret_cast<const char*>(data), count * itemSize);
                XFree(data);
            }
            // Counted in the size the items have on the server, not in longs: ten 32-bit items
            // advance the offset by 10, and 4194304 bytes by 1048576.
            offset += static_cast<long>(count * static_cast<unsigned long>(actualFormat / 8) / 4);
            if (after == 0 || count == 0) {
                break;
            }
        }
        // The deletion is also the signal to the owner: after the announcement of a chunked
        // transfer, and after each chunk, it sends the next one. It is flushed because the wait
        // that follows is on the socket and would leave the request in Xlib's buffer.
        XDeleteProperty(display, readerWindow_, property);
        XFlush(display);
        return true;
    };
    if (!readWhole(bytes)) {
        return false;
    }
    if (type != atom("INCR", false)) {
        return true;
    }
    // The owner now sends the contents in chunks, each announced by a new value of the
    // property; an empty chunk ends them.
    bytes.clear();
    const int fd = ConnectionNumber(display);
    while (std::chrono::steady_clock::now() < deadline && !reader_->isBroken()) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, readerWindow_, PropertyNotify, &event)) {
            if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) {
                continue;
            }
            std::string chunk;
            if (!readWhole(chunk)) {
                return false;
            }
            if (chunk.empty()) {
                return true;
            }
            bytes += chunk;
            continue;
        }
        pollfd waiting{fd, POLLIN, 0};
        ::poll(&waiting, 1, 20);
    }
    // The bytes may hold part of the contents at this point; both callers of convert discard them
    // on failure.
    return false;
}

// Asks the owner for one type and waits for the result. The caller holds readerMutex_, since each
// read uses the same window and property. The deadline covers both the reply and the chunks that
// may follow it.
bool X11Selections::convert(unsigned long selection, unsigned long target, std::string& bytes,
                            unsigned long& type, std::chrono::milliseconds timeout) {
    Display* display = reader_->get();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const Atom property = atom("DICTOVA_SELECTION", false);
    XEvent event;
    // Leftovers of an earlier read that ran out of time.
    while (XCheckTypedWindowEvent(display, readerWindow_, SelectionNotify, &event) ||
           XCheckTypedWindowEvent(display, readerWindow_, PropertyNotify, &event)) {
    }
    // An earlier read that was given up may also have left a value in the property.
    XDeleteProperty(display, readerWindow_, property);
    XConvertSelection(display, selection, target, property, readerWindow_, CurrentTime);
    XFlush(display);
    const int fd = ConnectionNumber(display);
    while (true) {
        if (reader_->isBroken()) {
            return false;
        }
        if (XCheckTypedWindowEvent(display, readerWindow_, SelectionNotify, &event)) {
            // A late reply to an earlier request for another type is passed over.
            if (event.xselection.selection == selection && event.xselection.target == target) {
                break;
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // The wait is short so that a broken connection is noticed before the deadline.
        pollfd waiting{fd, POLLIN, 0};
        ::poll(&waiting, 1, static_cast<int>(std::min<long>(left.count(), 20)));
    }
    // No property means the owner refused the type, or that there is no owner any more.
    if (event.xselection.property == None) {
        return false;
    }
    int format = 0;
    return readProperty(property, bytes, type, format, deadline);
}

// Empty when the connection is broken, nobody owns the selection, or the owner refuses or does not
// answer in time; the caller cannot tell these apart.
std::vector<std::string> X11Selections::targets(PasteSelection selection,
                                                std::chrono::milliseconds timeout) {
    std::lock_guard lock(readerMutex_);
    std::vector<std::string> names;
    if (reader_->isBroken()) {
        return names;
    }
    Display* display = reader_->get();
    const Atom name = atom(selectionName(selection), false);
    if (XGetSelectionOwner(display, name) == None) {
        return names;
    }
    std::string bytes;
    unsigned long type = 0;
    if (!convert(name, atom("TARGETS", false), bytes, type, timeout) || type != XA_ATOM) {
        return names;
    }
    // The atoms were stored as longs, so with 8-byte longs a list of five takes 40 bytes. They are
    // copied out one by one because a string's buffer need not be aligned for a long.
    const std::size_t count = bytes.size() / sizeof(long);
    for (std::size_t index = 0; index < count; ++index) {
        unsigned long value = 0;
        std::copy_n(bytes.data() + index * sizeof(long), sizeof(long),
                    reinterpret_cast<char*>(&value));
        if (value != None) {
            names.push_back(atomName(value));
        }
    }
    return names;
}

// Returns the wanted types the owner offers, in the owner's order. A type that fails is left out
// and the others are still read. The timeout applies to each conversion: the list and three types
// at 500 ms each can take about two seconds.
PasteboardItem X11Selections::read(PasteSelection selection, const std::vector<std::string>& wanted,
                                   std::chrono::milliseconds timeout) {
    PasteboardItem contents;
    // Called before the lock, as targets takes readerMutex_ itself.
    const std::vector<std::string> offered = targets(selection, timeout);
    std::lock_guard lock(readerMutex_);
    const Atom name = atom(selectionName(selection), false);
    for (const auto& target : offered) {
        // An owner may list a type twice; the first successful read is kept.
        if (std::find(wanted.begin(), wanted.end(), target) == wanted.end() ||
            find(contents, target) != nullptr) {
            continue;
        }
        std::string bytes;
        unsigned long type = 0;
        if (convert(name, atom(target, false), bytes, type, timeout)) {
            contents.emplace_back(target, std::move(bytes));
        }
    }
    return contents;
}

}  // namespace dictova
