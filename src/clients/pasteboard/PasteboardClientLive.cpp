/*
 * Hands text to the focused application through the clipboard while a background thread puts the
 * old contents back later. A paste takes over an unfinished restore, saves what is not yet saved,
 * sets the text, sends the chord and schedules a PendingRestore, which the restorer thread carries
 * out once the text is fetched and its deadline has passed. pasteMutex_ orders whole operations
 * and pendingMutex_ guards the bookkeeping; where both are held, pasteMutex_ is taken first.
 * pendingChanged_ wakes the waits, and generation_ tells the restorer that the restore it was
 * about to run has been replaced.
 */
#include "clients/pasteboard/PasteboardClientLive.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

// How often a paste waiting for the last chord's fetch looks whether its application still may.
constexpr std::chrono::milliseconds kPresenceRecheck{100};

// How the log names the window a paste went to.
std::string recipientName(const PasteRecipient& recipient) {
    return recipient.name.empty() ? std::string("the focused window") : recipient.name;
}

}  // namespace

std::shared_ptr<PasteboardClientLive> PasteboardClientLive::create(
    std::shared_ptr<PasteboardBackend> backend, std::function<PasteSettings()> settings,
    Timing timing) {
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<PasteboardClientLive>(
        new PasteboardClientLive(std::move(backend), std::move(settings), timing));
}

std::shared_ptr<PasteboardClientLive> PasteboardClientLive::create(
    std::shared_ptr<PasteboardBackend> backend, Shared<DictovaSettings> settings, Timing timing) {
    return create(
        std::move(backend),
        [settings = std::move(settings)] {
            // One copy supplies both flags, so they come from the same state of the settings.
            const DictovaSettings current = settings.get();
            return PasteSettings{current.useClipboardPaste, current.copyToClipboard};
        },
        timing);
}

PasteboardClient PasteboardClientLive::client(std::shared_ptr<PasteboardClientLive> live) {
    PasteboardClient client;
    // Each lambda holds its own shared_ptr, so the object, and with it the restorer thread, lives
    // as long as one of these operations does.
    client.paste = [live](std::string text) { live->paste(text); };
    client.copy = [live](std::string text) { live->copy(text); };
    client.sendKeyboardCommand = [live](KeyboardCommand command) {
        live->sendKeyboardCommand(command);
    };
    return client;
}

PasteboardClientLive::PasteboardClientLive(std::shared_ptr<PasteboardBackend> backend,
                                           std::function<PasteSettings()> settings, Timing timing)
    : backend_(std::move(backend)), settings_(std::move(settings)), timing_(timing) {
    // The listener captures a bare this, which is why the destructor has to clear it. The thread
    // starts last, when the members it reads are initialized.
    backend_->setActivityListener([this] { onActivity(); });
    restorer_ = std::thread([this] { restoreLoop(); });
}

PasteboardClientLive::~PasteboardClientLive() {
    // Cleared first, so that backend activity is no longer reported to an object that is going
    // away.
    backend_->setActivityListener({});
    {
        std::lock_guard lock(pendingMutex_);
        stopping_ = true;
    }
    pendingChanged_.notify_all();
    // The loop looks at stopping_ only when nothing is pending, so this join also waits for a last
    // restore to finish.
    restorer_.join();
}

void PasteboardClientLive::paste(const std::string& text) {
    std::lock_guard pasteLock(pasteMutex_);
    PasteSettings settings = settings_();
    // Typing does not touch the clipboard, so a restore still pending from an earlier paste keeps
    // its own schedule.
    if (!settings.useClipboardPaste) {
        std::string error;
        if (!backend_->typeText(text, error)) {
            DictovaLog::pasteboard().error("Error executing AppleScript typing fallback: %@",
                                           error);
        }
        return;
    }

    waitForEarlierFetch();
    const PasteRecipient focused = backend_->focusedRecipient();
    // xterm and urxvt paste the primary selection, so it carries the text as well.
    std::vector<PasteSelection> selections{PasteSelection::clipboard};
    if (focused.chord == PasteChord::shiftInsert) {
        selections.push_back(PasteSelection::primary);
    }
    // For a selection the earlier paste also used, its snapshot is kept, since that selection may
    // now hold dictated text. If that paste used the clipboard alone and this one goes to a
    // terminal, the clipboard snapshot is reused and just the primary selection is saved afresh.
    Snapshots snapshots = takePendingRestore();
    for (PasteSelection selection : selections) {
        if (!snapshots.contains(selection)) {
            snapshots[selection] = backend_->snapshot(selection);
        }
    }

    const std::uint64_t before = backend_->changeCount();
    // Taken before the text is set, so that a request arriving right after the change is still
    // counted as coming after the mark.
    const std::uint64_t mark = backend_->requestMark();
    const auto set = Clock::now();
    for (PasteSelection selection : selections) {
        backend_->setString(selection, text);
    }
    const std::uint64_t after = backend_->changeCount();
    // The backend may report the change late. With a count of 7 before and still 7 after, this
    // waits for 8; if it already reads 8, the wait ends at once. A timeout is not an error: the
    // paste goes on regardless.
    const std::uint64_t expected = after != before ? after : before + 1;
    waitFor([&] { return backend_->changeCount() >= expected; }, timing_.changeTimeout);

    // The chord and the menu have the application fetch the text from the clipboard; the
    // accessibility insert hands it over itself.
    std::optional<FetchWait> fetch = FetchWait{mark, {}, {}, {}, false};
    // The callback runs with the recipient the backend chose, which gives the wait for a look at
    // the types its place. An empty result means no chord went out, and the menu is tried next.
    std::optional<PasteRecipient> recipient =
        backend_->postPasteChord([&](const PasteRecipient& chosen) {
            // Evaluated outside waitFor, because pastesWithoutLooking locks pendingMutex_ itself
            // and waitFor holds that mutex while it calls its predicate.
            fetch->waitedForLook =
                chosen.pasteOffUntilLooked && !pastesWithoutLooking(chosen.name);
            if (fetch->waitedForLook) {
                waitFor([&] { return backend_->asksSince(mark, chosen).types > 0; },
                        timing_.typeQueryTimeout);
            }
        });
    bool pasted = recipient.has_value();
    if (pasted) {
        DictovaLog::pasteboard().debug(
            "Paste chord sent to %{public}s %lld ms after the text went on the clipboard%{public}s",
            recipientName(*recipient),
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - set).count()),
            std::string(fetch->waitedForLook ? " (waited for its look at the types)" : ""));
    } else {
        // A menu paste does not depend on the chord's wait, so it must not teach fetched() that
        // this application pastes without looking.
        fetch->waitedForLook = false;
        std::string error;
        pasted = backend_->menuPaste(error);
        if (pasted) {
            recipient = backend_->focusedRecipient();
        } else if (!error.empty()) {
            DictovaLog::pasteboard().error("AppleScript paste failed: %@", error);
        }
    }
    if (!pasted) {
        // The insert returns a value on failure, so an empty result means success. Without a fetch
        // to wait for, the restore depends on its deadline alone.
        pasted = !backend_->accessibilityInsert(text).has_value();
        fetch.reset();
    } else {
        fetch->recipient = std::move(*recipient);
        fetch->chord = Clock::now();
        fetch->giveUp = fetch->chord + timing_.fetchTimeout;
        std::lock_guard lock(pendingMutex_);
        // Left for the next paste or copy, which must not replace the text before this application
        // has read it. The restore gets its own copy of the record.
        unfetched_ = fetch;
    }

    // Read again because the waits above can take a while, and a setting changed meanwhile should
    // decide what becomes of the text.
    settings = settings_();
    if (!settings.copyToClipboard && pasted) {
        schedule(std::move(snapshots), std::move(fetch));
        return;
    }
    if (!settings.copyToClipboard) {
        DictovaLog::pasteboard().notice(
            "Paste operation failed; text remains in clipboard as fallback.");
    }
    // The text stays where this paste put it; a selection this paste did not use may still
    // have an earlier paste's restore to finish.
    for (PasteSelection selection : selections) {
        snapshots.erase(selection);
    }
    // For example, an earlier terminal paste saved the primary selection and this one used the
    // clipboard alone: the clipboard snapshot is dropped, but the primary one still has to go
    // back.
    if (!snapshots.empty()) {
        schedule(std::move(snapshots));
    }
}

void PasteboardClientLive::copy(const std::string& text) {
    std::lock_guard pasteLock(pasteMutex_);
    waitForEarlierFetch();
    // A restore still pending from a paste would put the older contents back over the copy.
    Snapshots pending = takePendingRestore();
    // Just the clipboard's snapshot is dropped. A saved primary selection is scheduled again with
    // a fresh delay, as the copy does not touch it.
    pending.erase(PasteSelection::clipboard);
    if (!pending.empty()) {
        schedule(std::move(pending));
    }
    backend_->setString(PasteSelection::clipboard, text);
}

void PasteboardClientLive::sendKeyboardCommand(const KeyboardCommand& command) {
    // Keeps the chord from falling between the moment a paste sets its text and the moment its own
    // chord goes out.
    std::lock_guard pasteLock(pasteMutex_);
    backend_->postKeyboardCommand(command);
    DictovaLog::pasteboard().debug("Sent keyboard command: %s",
                                   hotKeyDisplayString(command.key, command.modifiers));
}

bool PasteboardClientLive::waitFor(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(pendingMutex_);
    // The predicate runs with pendingMutex_ held, so it must not lock that mutex. On timeout it is
    // evaluated once more and that value is returned.
    return pendingChanged_.wait_for(lock, timeout, done);
}

void PasteboardClientLive::onActivity() {
    // Taken and let go, so that a waiter between its look and its sleep does not miss it.
    { std::lock_guard lock(pendingMutex_); }
    pendingChanged_.notify_all();
}

void PasteboardClientLive::waitForEarlierFetch() {
    std::unique_lock lock(pendingMutex_);
    if (!unfetched_) {
        return;
    }
    // Moved out of the member, so a chord is waited for at most once, and the local copy stays
    // valid while the lock is released below.
    const FetchWait fetch = *std::exchange(unfetched_, std::nullopt);
    // With the default timing this is 1000 ms after the chord, since giveUp lies at 3000 ms.
    const auto bound = std::min(fetch.giveUp, fetch.chord + timing_.nextChangeTimeout);
    if (Clock::now() >= bound) {
        return;  // its wait is over
    }
    std::optional<Clock::time_point> lastLook;
    while (true) {
        const SelectionAsks asks = backend_->asksSince(fetch.mark, fetch.recipient);
        if (asks.fetches > 0) {
            return;
        }
        const auto now = Clock::now();
        if (now >= bound) {
            DictovaLog::pasteboard().notice(
                "%{public}s did not fetch the paste before the next clipboard change",
                recipientName(fetch.recipient));
            return;
        }
        // A focus change or a closed window tells the backend nothing: looked at again now and
        // then, as well as at each request.
        if (!lastLook || now - *lastLook >= kPresenceRecheck) {
            lastLook = now;
            // The lock is released for the presence query, so that activity reports and the
            // restorer are not held up by it.
            lock.unlock();
            const RecipientPresence presence = backend_->presence(fetch.recipient);
            lock.lock();
            if (presence == RecipientPresence::gone ||
                (presence == RecipientPresence::elsewhere && asks.types == 0)) {
                DictovaLog::pasteboard().debug(
                    "%{public}s can no longer fetch the paste; the clipboard changes at once",
                    recipientName(fetch.recipient));
                return;
            }
            // A fetch may have been reported while the lock was open, and that wake-up is lost.
            // Going round again checks the requests before sleeping.
            continue;
        }
        // Sleeps until activity, the bound or the next presence check, whichever comes first:
        // after a look at 40 ms, that check is due at 140 ms.
        pendingChanged_.wait_until(lock, std::min(bound, *lastLook + kPresenceRecheck));
    }
}

bool PasteboardClientLive::pastesWithoutLooking(const std::string& application) {
    std::lock_guard lock(pendingMutex_);
    return fetchedWithoutLooking_.contains(application);
}

PasteboardClientLive::Snapshots PasteboardClientLive::takePendingRestore() {
    std::lock_guard lock(pendingMutex_);
    Snapshots snapshots;
    if (pending_) {
        snapshots = std::move(pending_->snapshots);
        pending_.reset();
        // Tells a restorer already waiting for pasteMutex_ that this restore is no longer its to
        // run.
        ++generation_;
    }
    pendingChanged_.notify_all();
    return snapshots;
}

void PasteboardClientLive::schedule(Snapshots snapshots, std::optional<FetchWait> fetch) {
    {
        std::lock_guard lock(pendingMutex_);
        // Overwrites what is pending, so callers holding pasteMutex_ first collect the earlier
        // snapshots with takePendingRestore. The delay counts from here, not from the chord.
        pending_ = PendingRestore{Clock::now() + timing_.restoreDelay, std::move(snapshots),
                                  std::move(fetch)};
        ++generation_;
    }
    pendingChanged_.notify_all();
}

bool PasteboardClientLive::fetchSettled(std::unique_lock<std::mutex>& lock) {
    if (!pending_->fetch) {
        return true;
    }
    const auto now = Clock::now();
    if (fetched()) {
        DictovaLog::pasteboard().debug(
            "Paste fetched by %{public}s %lld ms after the chord",
            recipientName(pending_->fetch->recipient),
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - pending_->fetch->chord)
                    .count()));
        // The grace can push the deadline back but not bring it forward. With a deadline at 500 ms
        // and a grace of 100, a fetch at 450 moves it to 550, while one at 200 leaves it at 500.
        pending_->deadline = std::max(pending_->deadline, now + timing_.fetchGrace);
        pending_->fetch.reset();
        return true;
    }
    if (now >= pending_->fetch->giveUp) {
        // Putting the old contents back now would take the text from the user for good.
        DictovaLog::pasteboard().notice("paste not fetched by %{public}s",
                                        recipientName(pending_->fetch->recipient));
        // Dropping the snapshots cancels the restore, and the notification releases a flush
        // waiting for pending_ to empty.
        pending_.reset();
        ++generation_;
        pendingChanged_.notify_all();
        return false;
    }
    // The backend tells of each request it answers.
    pendingChanged_.wait_until(lock, pending_->fetch->giveUp);
    // The lock was open during the sleep and pending_ may have been replaced or taken, so the loop
    // must examine everything again.
    return false;
}

bool PasteboardClientLive::fetched() {
    const FetchWait& fetch = *pending_->fetch;
    const SelectionAsks asks = backend_->asksSince(fetch.mark, fetch.recipient);
    if (asks.fetches == 0) {
        return false;
    }
    // Counts only when the chord was held back for a look that never came. The next chord to an
    // application of this name then goes out without that wait.
    if (fetch.waitedForLook && asks.types == 0) {
        fetchedWithoutLooking_.insert(fetch.recipient.name);
    }
    return true;
}

bool PasteboardClientLive::hasPendingRestore() const {
    std::lock_guard lock(pendingMutex_);
    return pending_.has_value();
}

void PasteboardClientLive::flushPendingRestore() {
    std::unique_lock lock(pendingMutex_);
    // A count rather than a flag, so that one caller finishing does not cancel the hurry for
    // another.
    ++flushRequests_;
    pendingChanged_.notify_all();
    pendingChanged_.wait(lock, [&] { return !pending_; });
    --flushRequests_;
}

void PasteboardClientLive::restoreLoop() {
    std::unique_lock lock(pendingMutex_);
    while (true) {
        if (!pending_) {
            // Checked only when nothing is pending, so shutdown still carries out the last
            // restore.
            if (stopping_) {
                return;
            }
            pendingChanged_.wait(lock);
            continue;
        }
        // Shutdown or a flush skips both the wait for the fetch and the deadline.
        const bool now = stopping_ || flushRequests_ > 0;
        if (!now && !fetchSettled(lock)) {
            continue;
        }
        if (!now && Clock::now() < pending_->deadline) {
            pendingChanged_.wait_until(lock, pending_->deadline);
            continue;
        }
        // Take the paste lock first, so that a paste starting now either takes this restore
        // over before it runs or finds the clipboard already restored.
        const std::uint64_t generation = generation_;
        // paste() locks pasteMutex_ before pendingMutex_. Waiting for it here with pendingMutex_
        // held could deadlock, so the lock is dropped and taken again in that order.
        lock.unlock();
        std::unique_lock pasteLock(pasteMutex_);
        lock.lock();
        // A paste that got in between has taken the restore over and perhaps scheduled another. If
        // the generation went from 4 to 6, the new one must go through its own waits.
        if (!pending_ || generation_ != generation) {
            continue;
        }
        if (pending_->fetch) {
            fetched();  // a restore brought forward still learns whether the text was fetched
        }
        // pending_ itself stays set during the restore, so flushPendingRestore does not return
        // before the contents are back.
        Snapshots snapshots = std::move(pending_->snapshots);
        lock.unlock();
        for (const auto& [selection, snapshot] : snapshots) {
            backend_->restore(selection, snapshot);
        }
        pasteLock.unlock();
        lock.lock();
        // Once pasteMutex_ is free, a new paste may already have scheduled its own restore, which
        // must not be cleared here.
        if (generation_ == generation) {
            pending_.reset();
        }
        pendingChanged_.notify_all();
    }
}

}  // namespace dictova
