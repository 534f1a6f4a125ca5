#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "arch/Shared.h"
#include "clients/pasteboard/PasteboardClient.h"
#include "core/pasteboard/PasteboardBackend.h"
#include "core/records/DictovaSettings.h"

namespace dictova {

// The two settings a paste reads, at the moment it reads them.
struct PasteSettings {
    bool useClipboardPaste = true;
    bool copyToClipboard = false;
};

// The fixed waits of the clipboard road.
struct PasteTiming {
    std::chrono::milliseconds changeTimeout{150};
    std::chrono::milliseconds restoreDelay{500};
    // After the application fetched the text, a moment for the other types it may still ask.
    std::chrono::milliseconds fetchGrace{100};
    // How long the text waits on the clipboard for the application to fetch it, before the
    // user's own contents come back.
    std::chrono::milliseconds fetchTimeout{3000};
    // How long, from the chord, the next paste or copy waits for that fetch while the
    // application still may fetch it.
    std::chrono::milliseconds nextChangeTimeout{1000};
    // How long a terminal's chord waits for the terminal to look at what the clipboard offers.
    std::chrono::milliseconds typeQueryTimeout{1000};
};

// The paste roads on top of a desktop backend. The clipboard road saves what the clipboard
// holds, puts the text there, asks the focused application to paste (the paste chord, then the
// menu's Paste item, then the accessibility insert) and, unless the user keeps the text, puts
// the saved contents back half a second later. The typing road types the text and leaves the
// clipboard alone.
//
// The restore never comes before the application the chord went to has fetched the text: a busy
// terminal may ask for it well after the chord, and would then get the user's old contents or
// nothing. When it does not fetch the text in time, the text stays on the clipboard for the user
// to paste by hand. Only that application's requests count: clipboard managers read every new
// clipboard at once, whoever pastes it.
//
// gnome-terminal and its kin look at which types a new clipboard offers, and drop a chord that
// comes before that look: their Paste is off while the clipboard holds no text, and a chord
// right after a change is lost even when it held text before. So their chord goes out once they
// have asked which types the new clipboard offers, or after a second; one that fetched a paste
// without that look is not waited for again. Other applications get their chord at once. The
// backend tells of each request as it is answered; only the focus and the windows, of which it
// tells nothing, are looked at again while a paste waits.
//
// A paste or copy never replaces the clipboard before the application the last chord went to
// has fetched that chord's text: it would get the later text instead, and paste it twice. It
// stops waiting at once when that application can no longer fetch it (its window is gone, or
// another application has the focus and it never looked at the clipboard's types: it has not
// begun a paste), and otherwise after a bound well above the time a busy terminal takes.
//
// At most one restore is ever pending. A paste that starts while one is pending takes it over:
// the clipboard then holds the earlier dictation's text, so the earlier snapshot is the one
// that still holds what the user had, and it is restored after the later paste instead.
class PasteboardClientLive {
  public:
    using Clock = std::chrono::steady_clock;

    using Timing = PasteTiming;

    static std::shared_ptr<PasteboardClientLive> create(std::shared_ptr<PasteboardBackend> backend,
                                                        std::function<PasteSettings()> settings,
                                                        Timing timing = {});
    // Reads `useClipboardPaste` and `copyToClipboard` from the shared settings at each use.
    static std::shared_ptr<PasteboardClientLive> create(std::shared_ptr<PasteboardBackend> backend,
                                                        Shared<DictovaSettings> settings,
                                                        Timing timing = {});
    static PasteboardClient client(std::shared_ptr<PasteboardClientLive> live);

    // A pending restore runs at once before the object goes.
    ~PasteboardClientLive();
    PasteboardClientLive(const PasteboardClientLive&) = delete;
    PasteboardClientLive& operator=(const PasteboardClientLive&) = delete;

    void paste(const std::string& text);
    void copy(const std::string& text);
    void sendKeyboardCommand(const KeyboardCommand& command);

    bool hasPendingRestore() const;
    // Runs a pending restore now instead of at its time (quit) and waits for it.
    void flushPendingRestore();

  private:
    using Snapshots = std::map<PasteSelection, PasteboardSnapshot>;
    // A paste whose text the application has not fetched yet.
    struct FetchWait {
        // The backend's request mark before the text went on the clipboard.
        std::uint64_t mark = 0;
        // When the chord went out, and when the text stops waiting for the fetch.
        Clock::time_point chord;
        Clock::time_point giveUp;
        PasteRecipient recipient;
        // The chord waited for the application to look at the types.
        bool waitedForLook = false;
    };
    struct PendingRestore {
        Clock::time_point deadline;
        Snapshots snapshots;
        std::optional<FetchWait> fetch;
    };

    PasteboardClientLive(std::shared_ptr<PasteboardBackend> backend,
                         std::function<PasteSettings()> settings, Timing timing);
    Snapshots takePendingRestore();
    void schedule(Snapshots snapshots, std::optional<FetchWait> fetch = std::nullopt);
    // With the pending lock held and a fetch pending: whether the application has fetched the
    // text (and, when it did so without looking at the types, that it pastes so).
    bool fetched();
    // With the pending lock held: false while the restore must wait for the application.
    bool fetchSettled(std::unique_lock<std::mutex>& lock);
    // Waits until the application of the last chord has fetched its text, can no longer
    // fetch it, or the wait for the next change runs out.
    void waitForEarlierFetch();
    // Whether `application` is known to fetch a paste without looking at the types first.
    bool pastesWithoutLooking(const std::string& application);
    // Waits until `done` holds, looking again at each activity the backend tells of, or until
    // `timeout` passes; whether it held.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Wakes the waits: the backend answered a request or the clipboard changed.
    void onActivity();
    void restoreLoop();

    const std::shared_ptr<PasteboardBackend> backend_;
    const std::function<PasteSettings()> settings_;
    const Timing timing_;

    // One paste, copy or restore at a time, in the order they ask.
    std::mutex pasteMutex_;

    mutable std::mutex pendingMutex_;
    std::condition_variable pendingChanged_;
    std::optional<PendingRestore> pending_;
    std::uint64_t generation_ = 0;
    // The last chord's paste, until its application fetched the text.
    std::optional<FetchWait> unfetched_;
    // Applications that fetched a paste without first looking at the clipboard's types.
    std::set<std::string> fetchedWithoutLooking_;
    int flushRequests_ = 0;
    bool stopping_ = false;
    std::thread restorer_;
};

}  // namespace dictova
