#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clients/pasteboard/PasteboardClientLive.h"
#include "core/log/LogCapture.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

const PasteboardSnapshot kUserClipboard{{{"UTF8_STRING", "mine"}, {"text/html", "<b>mine</b>"}}};

// A desktop that records what the paste roads ask of it. Selections hold snapshots; setString
// stores a one-entry item.
class FakeBackend : public PasteboardBackend {
  public:
    std::mutex mutex;
    std::vector<std::string> calls;
    PasteboardSnapshot clipboard = kUserClipboard;
    PasteboardSnapshot primary;
    std::atomic<std::uint64_t> count{0};
    bool countMoves = true;
    PasteChord chord = PasteChord::controlV;
    bool chordPosts = true;
    bool menuClicks = false;
    std::string menuError;
    std::optional<PasteError> insertError = PasteError::focusedElementNotFound;
    bool typingWorks = true;
    // The focused application: it fetches the clipboard when it gets the chord, unless told
    // not to (a busy one fetches later, through fetchNow).
    std::string application = "gnome-terminal-server";
    static constexpr std::uint64_t focusedClient = 1;
    // A terminal whose Paste is off until it has looked at a new clipboard's types.
    bool pasteOffUntilLooked = false;
    bool fetchesOnChord = true;
    // How long after a change of the clipboard the application asks which types it offers
    // (noted in the calls unless at once); nothing: it never asks.
    std::optional<std::chrono::milliseconds> looksAfter = 0ms;
    // Every request for the clipboard, by client: true for a look at the types.
    std::vector<std::pair<std::uint64_t, bool>> asks;
    std::function<void()> listener;
    // Where the application of the last chord stands when a paste waits for its fetch.
    std::atomic<RecipientPresence> recipientPresence{RecipientPresence::focused};
    // Another program that reads every new clipboard, run when the clipboard is set.
    std::function<void()> onSet;
    std::vector<std::jthread> lookers;

    void ask(bool types, std::uint64_t client = focusedClient) {
        std::function<void()> tell;
        {
            std::lock_guard lock(mutex);
            asks.emplace_back(client, types);
            tell = listener;
        }
        if (tell) {
            tell();
        }
    }
    void fetchNow() { ask(false); }

    PasteboardSnapshot& selection(PasteSelection which) {
        return which == PasteSelection::clipboard ? clipboard : primary;
    }
    static std::string name(PasteSelection which) {
        return which == PasteSelection::clipboard ? "clipboard" : "primary";
    }
    void note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }
    PasteboardSnapshot contents(PasteSelection which) {
        std::lock_guard lock(mutex);
        return selection(which);
    }

    PasteboardSnapshot snapshot(PasteSelection which) override {
        note("snapshot " + name(which));
        std::lock_guard lock(mutex);
        return selection(which);
    }
    void restore(PasteSelection which, const PasteboardSnapshot& snapshot) override {
        note("restore " + name(which));
        std::lock_guard lock(mutex);
        selection(which) = snapshot;
        ++count;
    }
    bool setString(PasteSelection which, const std::string& text) override {
        note("set " + name(which) + " " + text);
        {
            std::lock_guard lock(mutex);
            selection(which) = {{{"UTF8_STRING", text}}};
            if (countMoves) {
                ++count;
            }
        }
        if (which == PasteSelection::clipboard && onSet) {
            onSet();
        }
        if (which == PasteSelection::clipboard && looksAfter) {
            auto look = [this, delay = *looksAfter] {
                if (delay > 0ms) {
                    std::this_thread::sleep_for(delay);
                    note("types asked");
                }
                ask(true);
            };
            if (*looksAfter == 0ms) {
                look();
            } else {
                lookers.emplace_back(look);
            }
        }
        return true;
    }
    std::uint64_t changeCount() override { return count; }
    std::uint64_t requestMark() override {
        std::lock_guard lock(mutex);
        return asks.size();
    }
    SelectionAsks asksSince(std::uint64_t mark, const PasteRecipient& recipient) override {
        std::lock_guard lock(mutex);
        SelectionAsks seen;
        for (std::size_t i = mark; i < asks.size(); ++i) {
            if (asks[i].first == recipient.client) {
                ++(asks[i].second ? seen.types : seen.fetches);
            }
        }
        return seen;
    }
    void setActivityListener(std::function<void()> told) override {
        std::lock_guard lock(mutex);
        listener = std::move(told);
    }
    PasteRecipient focusedRecipient() override {
        return {application, chord, pasteOffUntilLooked, focusedClient, 0};
    }
    RecipientPresence presence(const PasteRecipient&) override { return recipientPresence; }
    std::optional<PasteRecipient> postPasteChord(
        const std::function<void(const PasteRecipient&)>& beforeChord) override {
        const PasteRecipient recipient = focusedRecipient();
        beforeChord(recipient);
        note(chord == PasteChord::controlV        ? "chord ctrl+v"
             : chord == PasteChord::controlShiftV ? "chord ctrl+shift+v"
                                                  : "chord shift+insert");
        if (chordPosts && fetchesOnChord) {
            fetchNow();
        }
        return chordPosts ? std::optional{recipient} : std::nullopt;
    }
    bool menuPaste(std::string& error) override {
        note("menu");
        error = menuError;
        return menuClicks;
    }
    std::optional<PasteError> accessibilityInsert(const std::string& text) override {
        note("insert " + text);
        return insertError;
    }
    bool typeText(const std::string& text, std::string& error) override {
        note("type " + text);
        if (!typingWorks) {
            error = "no keys";
        }
        return typingWorks;
    }
    void postKeyboardCommand(const KeyboardCommand& command) override {
        note("command " + hotKeyDisplayString(command.key, command.modifiers));
    }
};

class PasteboardClientLiveTest : public ::testing::Test {
  protected:
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    PasteSettings settings;
    PasteTiming timing{.changeTimeout = 40ms,
                       .restoreDelay = 150ms,
                       .fetchGrace = 20ms,
                       .fetchTimeout = 600ms,
                       .nextChangeTimeout = 400ms,
                       .typeQueryTimeout = 300ms};
    std::shared_ptr<PasteboardClientLive> live = PasteboardClientLive::create(
        backend, [this] { return settings; }, timing);
    PasteboardClient client = PasteboardClientLive::client(live);

    // Whether `paster` (the fixture's own by default) put the user's contents back in time.
    static bool waitForRestore(PasteboardClientLive& paster) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (paster.hasPendingRestore() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return !paster.hasPendingRestore();
    }
    bool waitForRestore() { return waitForRestore(*live); }
};

TEST_F(PasteboardClientLiveTest, ClipboardRoadPastesThenPutsTheUserContentsBack) {
    client.paste("hello");
    EXPECT_EQ(
        backend->recorded(),
        (std::vector<std::string>{"snapshot clipboard", "set clipboard hello", "chord ctrl+v"}));
    // paste returns before the restore: the text is still there.
    EXPECT_EQ(backend->contents(PasteSelection::clipboard),
              (PasteboardSnapshot{{{"UTF8_STRING", "hello"}}}));
    ASSERT_TRUE(waitForRestore());
    EXPECT_EQ(backend->recorded().back(), "restore clipboard");
    EXPECT_EQ(backend->contents(PasteSelection::clipboard), kUserClipboard);
}

// A loaded terminal asks for the text well after the chord; the user's contents come back only
// once it has what it asked for.
TEST_F(PasteboardClientLiveTest, RestoreWaitsForALateFetch) {
    backend->fetchesOnChord = false;
    client.paste("hello");
    std::this_thread::sleep_for(timing.restoreDelay * 2);
    EXPECT_EQ(backend->contents(PasteSelection::clipboard),
              (PasteboardSnapshot{{{"UTF8_STRING", "hello"}}}))
        << "the clipboard was restored before the application fetched the text";
    backend->fetchNow();
    ASSERT_TRUE(waitForRestore());
    EXPECT_EQ(backend->contents(PasteSelection::clipboard), kUserClipboard);
}

TEST_F(PasteboardClientLiveTest, TextNobodyFetchesStaysOnTheClipboard) {
    LogCapture logs(LogCapture::Output::silenced);
    backend->fetchesOnChord = false;
    client.paste("by hand");
    ASSERT_TRUE(waitForRestore());
    EXPECT_EQ(backend->contents(PasteSelection::clipboard),
              (PasteboardSnapshot{{{"UTF8_STRING", "by hand"}}}));
    EXPECT_EQ(backend->recorded().back(), "chord ctrl+v");
    EXPECT_TRUE(logs.contains(LogLevel::notice, "Pasteboard",
                              "paste not fetched by gnome-terminal-server"));
}

// The next dictation's text must not replace the clipboard before the application the last chord
// went to has fetched that chord's text: it would paste the later text twice. Whether the user
// keeps the text or not, and for a copy as for a paste; an application that never fetches holds
// the next change up only until the wait for the next change ends (its text waits longer).
TEST_F(PasteboardClientLiveTest, TheNextClipboardChangeWaitsForTheLastChordsFetch) {
    struct Case {
        const char* name;
        bool copyToClipboard;
        bool thenCopy;
        std::optional<std::chrono::milliseconds> fetchAfter;  // none: never fetched
    };
    const std::vector<Case> cases{
        {"paste after paste", false, false, 120ms},
        {"paste after paste, text kept", true, false, 120ms},
        {"copy after paste", false, true, 120ms},
        {"never fetched", false, false, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto fake = std::make_shared<FakeBackend>();
        fake->fetchesOnChord = false;
        LogCapture logs(LogCapture::Output::silenced);
        // A late fetch must come well within the bounds however slowly its thread gets to run;
        // without one, the wait for the next change is what ends, long before the text's.
        PasteTiming bounds = timing;
        bounds.fetchTimeout = 10s;
        if (testCase.fetchAfter) {
            bounds.nextChangeTimeout = 10s;
        }
        auto paster = PasteboardClientLive::create(
            fake, [&] { return PasteSettings{true, testCase.copyToClipboard}; }, bounds);
        paster->paste("one");
        std::jthread application;
        if (testCase.fetchAfter) {
            application = std::jthread([&fake, delay = *testCase.fetchAfter] {
                std::this_thread::sleep_for(delay);
                fake->note("fetched");
                fake->fetchNow();
            });
        }
        const auto started = std::chrono::steady_clock::now();
        if (testCase.thenCopy) {
            paster->copy("two");
        } else {
            paster->paste("two");
        }
        const auto held = std::chrono::steady_clock::now() - started;
        const auto calls = fake->recorded();
        const auto set = std::find(calls.begin(), calls.end(), "set clipboard two");
        ASSERT_NE(set, calls.end());
        if (testCase.fetchAfter) {
            EXPECT_NE(std::find(calls.begin(), set, "fetched"), set)
                << "the clipboard changed before the first text was fetched";
            EXPECT_LT(held, bounds.nextChangeTimeout);
        } else {
            EXPECT_GE(held, bounds.nextChangeTimeout - 50ms);
            EXPECT_LT(held, bounds.fetchTimeout / 2);
            EXPECT_TRUE(logs.contains(
                LogLevel::notice, "Pasteboard",
                "gnome-terminal-server did not fetch the paste before the next clipboard change"));
        }
    }
}

// The next change stops waiting for the last chord's fetch as soon as that application can no
// longer fetch it: its window is gone, or another application has the focus and it never looked
// at the clipboard's types (it has not begun a paste). One that still has the focus, or looked,
// is waited for.
TEST_F(PasteboardClientLiveTest, TheNextChangeWaitsOnlyWhileTheApplicationMayStillFetch) {
    struct Case {
        const char* name;
        RecipientPresence presence;
        bool looked;
        bool waits;
    };
    const std::vector<Case> cases{
        {"still focused", RecipientPresence::focused, false, true},
        {"the focus elsewhere, never looked", RecipientPresence::elsewhere, false, false},
        {"the focus elsewhere, looked at the types", RecipientPresence::elsewhere, true, true},
        {"its window gone after its look", RecipientPresence::gone, true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto fake = std::make_shared<FakeBackend>();
        fake->fetchesOnChord = false;
        fake->looksAfter = testCase.looked ? std::optional{0ms} : std::nullopt;
        LogCapture logs(LogCapture::Output::silenced);
        // Long enough that not waiting shows on a loaded machine.
        PasteTiming bounds = timing;
        bounds.nextChangeTimeout = 1s;
        bounds.fetchTimeout = 2s;
        auto paster = PasteboardClientLive::create(
            fake, [] { return PasteSettings{}; }, bounds);
        paster->paste("one");
        fake->recipientPresence = testCase.presence;
        const auto started = std::chrono::steady_clock::now();
        paster->paste("two");
        const auto held = std::chrono::steady_clock::now() - started;
        if (testCase.waits) {
            EXPECT_GE(held, bounds.nextChangeTimeout - 50ms);
        } else {
            EXPECT_LT(held, bounds.nextChangeTimeout / 2);
        }
    }
}

TEST_F(PasteboardClientLiveTest, EachTerminalGetsItsChordAndXtermItsPrimarySelectionToo) {
    struct Case {
        PasteChord chord;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {PasteChord::controlShiftV,
         {"snapshot clipboard", "set clipboard ls", "chord ctrl+shift+v", "restore clipboard"}},
        {PasteChord::shiftInsert,
         {"snapshot clipboard", "snapshot primary", "set clipboard ls", "set primary ls",
          "chord shift+insert", "restore clipboard", "restore primary"}},
    };
    for (const auto& testCase : cases) {
        auto fake = std::make_shared<FakeBackend>();
        fake->chord = testCase.chord;
        fake->primary = {{{"UTF8_STRING", "selected"}}};
        {
            auto paster = PasteboardClientLive::create(
                fake, [] { return PasteSettings{}; }, timing);
            paster->paste("ls");
            paster->flushPendingRestore();
        }
        EXPECT_EQ(fake->recorded(), testCase.calls);
        EXPECT_EQ(fake->contents(PasteSelection::clipboard), kUserClipboard);
        EXPECT_EQ(fake->contents(PasteSelection::primary),
                  (PasteboardSnapshot{{{"UTF8_STRING", "selected"}}}));
    }
}

TEST_F(PasteboardClientLiveTest, TypingRoadLeavesTheClipboardAlone) {
    settings.useClipboardPaste = false;
    settings.copyToClipboard = true;
    LogCapture logs(LogCapture::Output::silenced);
    client.paste("say \"hi\" \\ é");
    backend->typingWorks = false;
    client.paste("again");
    EXPECT_EQ(backend->recorded(),
              (std::vector<std::string>{"type say \"hi\" \\ é", "type again"}));
    EXPECT_EQ(backend->contents(PasteSelection::clipboard), kUserClipboard);
    EXPECT_EQ(logs.count("Error executing AppleScript typing fallback"), 1u);
}

TEST_F(PasteboardClientLiveTest, CopyToClipboardKeepsTheText) {
    settings.copyToClipboard = true;
    client.paste("kept");
    EXPECT_FALSE(live->hasPendingRestore());
    std::this_thread::sleep_for(timing.restoreDelay + 50ms);
    EXPECT_EQ(backend->contents(PasteSelection::clipboard),
              (PasteboardSnapshot{{{"UTF8_STRING", "kept"}}}));
}

TEST_F(PasteboardClientLiveTest, FallbacksRunInOrderOnlyWhenTheChordCannotBePosted) {
    struct Case {
        const char* name;
        bool menuClicks;
        std::optional<PasteError> insertError;
        std::vector<std::string> attempts;
        bool restored;
    };
    const std::vector<Case> cases{
        {"menu", true, PasteError::focusedElementNotFound, {"chord ctrl+v", "menu"}, true},
        {"insert", false, std::nullopt, {"chord ctrl+v", "menu", "insert t"}, true},
        {"none",
         false,
         PasteError::elementDoesNotSupportTextEditing,
         {"chord ctrl+v", "menu", "insert t"},
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto fake = std::make_shared<FakeBackend>();
        fake->chordPosts = false;
        fake->menuClicks = testCase.menuClicks;
        fake->insertError = testCase.insertError;
        LogCapture logs(LogCapture::Output::silenced);
        {
            auto paster = PasteboardClientLive::create(
                fake, [] { return PasteSettings{}; }, timing);
            paster->paste("t");
            EXPECT_EQ(paster->hasPendingRestore(), testCase.restored);
            paster->flushPendingRestore();
        }
        auto calls = fake->recorded();
        std::vector<std::string> attempts(
            calls.begin() + 2, calls.begin() + 2 + static_cast<long>(testCase.attempts.size()));
        EXPECT_EQ(attempts, testCase.attempts);
        // A failed paste leaves the text for the user to paste by hand.
        const PasteboardSnapshot left{{{"UTF8_STRING", "t"}}};
        EXPECT_EQ(fake->contents(PasteSelection::clipboard),
                  testCase.restored ? kUserClipboard : left);
        EXPECT_EQ(logs.contains(LogLevel::notice, "Pasteboard",
                                "Paste operation failed; text remains in clipboard as fallback."),
                  !testCase.restored);
    }
}

TEST_F(PasteboardClientLiveTest, MenuPasteErrorIsLogged) {
    backend->chordPosts = false;
    backend->menuError = "no Edit menu answer";
    LogCapture logs(LogCapture::Output::silenced);
    client.paste("t");
    EXPECT_TRUE(logs.contains(LogLevel::error, "Pasteboard", "AppleScript paste failed"));
}

TEST_F(PasteboardClientLiveTest, UnmovedChangeCountWaitsItsTimeThenPastesAnyway) {
    backend->countMoves = false;
    const auto started = std::chrono::steady_clock::now();
    client.paste("late");
    EXPECT_GE(std::chrono::steady_clock::now() - started, timing.changeTimeout);
    EXPECT_EQ(backend->recorded().back(), "chord ctrl+v");
}

// gnome-terminal drops a chord that comes before its look at the new clipboard's types, whatever
// the clipboard held before: its chord waits for that look. For other applications, and for a
// terminal of its kind seen fetching a paste without that look, nothing waits.
TEST_F(PasteboardClientLiveTest, TerminalChordWaitsForItsLookAtTheNewClipboard) {
    struct Case {
        std::string name;
        PasteChord chord;
        bool pasteOffUntilLooked;
        PasteboardSnapshot userClipboard;
        std::optional<std::chrono::milliseconds> looksAfter;
        // For each of two pastes in a row: whether its chord waited the whole bound.
        std::vector<bool> waitedInVain;
        std::vector<std::string> firstCalls;
    };
    const std::vector<std::string> atOnce{"snapshot clipboard", "set clipboard ls",
                                          "chord ctrl+shift+v"};
    const std::vector<Case> cases{
        {"gnome-terminal, empty clipboard",
         PasteChord::controlShiftV,
         true,
         {},
         80ms,
         {false, false},
         {"snapshot clipboard", "set clipboard ls", "types asked", "chord ctrl+shift+v"}},
        {"gnome-terminal, text on the clipboard",
         PasteChord::controlShiftV,
         true,
         kUserClipboard,
         80ms,
         {false, false},
         {"snapshot clipboard", "set clipboard ls", "types asked", "chord ctrl+shift+v"}},
        {"a terminal of its kind that never looks, empty clipboard", PasteChord::controlShiftV,
         true, {}, std::nullopt, {true, false}, atOnce},
        {"kitty, empty clipboard", PasteChord::controlShiftV, false, {}, std::nullopt,
         {false, false}, atOnce},
        {"editor, empty clipboard",
         PasteChord::controlV,
         false,
         {},
         std::nullopt,
         {false, false},
         {"snapshot clipboard", "set clipboard ls", "chord ctrl+v"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto fake = std::make_shared<FakeBackend>();
        fake->chord = testCase.chord;
        fake->pasteOffUntilLooked = testCase.pasteOffUntilLooked;
        fake->clipboard = testCase.userClipboard;
        fake->looksAfter = testCase.looksAfter;
        auto paster = PasteboardClientLive::create(
            fake, [] { return PasteSettings{}; }, timing);
        for (std::size_t i = 0; i < testCase.waitedInVain.size(); ++i) {
            const auto started = std::chrono::steady_clock::now();
            paster->paste("ls");
            const auto took = std::chrono::steady_clock::now() - started;
            if (testCase.waitedInVain[i]) {
                EXPECT_GE(took, timing.typeQueryTimeout) << "paste " << i;
            } else {
                EXPECT_LT(took, timing.typeQueryTimeout) << "paste " << i;
            }
            if (i == 0) {
                EXPECT_EQ(fake->recorded(), testCase.firstCalls);
            }
            paster->flushPendingRestore();
        }
    }
}

// Clipboard managers ask for the types and fetch every new clipboard at once: neither counts
// for the terminal the chord went to. An empty clipboard makes the terminal's chord wait for the
// terminal's own look; the user's clipboard comes back only after the terminal fetched, and when
// it never does, the text stays for the user and that is logged.
TEST_F(PasteboardClientLiveTest, AClipboardManagersRequestsDoNotCountForTheFocusedApplication) {
    for (const bool terminalFetches : {true, false}) {
        SCOPED_TRACE(terminalFetches ? "the terminal fetches late" : "nothing takes the paste");
        auto fake = std::make_shared<FakeBackend>();
        fake->clipboard = {};
        fake->chord = PasteChord::controlShiftV;
        fake->pasteOffUntilLooked = true;
        fake->looksAfter = 80ms;
        fake->fetchesOnChord = false;
        fake->onSet = [fake = fake.get()] {
            constexpr std::uint64_t manager = 7;
            fake->ask(true, manager);
            fake->ask(false, manager);
        };
        LogCapture logs(LogCapture::Output::silenced);
        auto paster = PasteboardClientLive::create(
            fake, [] { return PasteSettings{}; }, timing);
        paster->paste("ls");
        EXPECT_EQ(fake->recorded(),
                  (std::vector<std::string>{"snapshot clipboard", "set clipboard ls",
                                            "types asked", "chord ctrl+shift+v"}));
        std::this_thread::sleep_for(timing.restoreDelay * 2);
        EXPECT_TRUE(paster->hasPendingRestore()) << "the manager's read was taken for the paste";
        if (terminalFetches) {
            fake->fetchNow();
        }
        EXPECT_TRUE(waitForRestore(*paster));
        const PasteboardSnapshot left{{{"UTF8_STRING", "ls"}}};
        EXPECT_EQ(fake->contents(PasteSelection::clipboard),
                  terminalFetches ? PasteboardSnapshot{} : left);
        EXPECT_EQ(logs.contains(LogLevel::notice, "Pasteboard",
                                "paste not fetched by gnome-terminal-server"),
                  !terminalFetches);
    }
}

TEST_F(PasteboardClientLiveTest, QuickSecondPasteKeepsTheFirstSnapshot) {
    client.paste("first");
    client.paste("second");
    ASSERT_TRUE(waitForRestore());
    EXPECT_EQ(
        backend->recorded(),
        (std::vector<std::string>{"snapshot clipboard", "set clipboard first", "chord ctrl+v",
                                  "set clipboard second", "chord ctrl+v", "restore clipboard"}));
    EXPECT_EQ(backend->contents(PasteSelection::clipboard), kUserClipboard);
}

TEST_F(PasteboardClientLiveTest, CopyIsNotUndoneByAPendingRestore) {
    client.paste("pasted");
    client.copy("copied");
    std::this_thread::sleep_for(timing.restoreDelay + 100ms);
    EXPECT_FALSE(live->hasPendingRestore());
    EXPECT_EQ(backend->contents(PasteSelection::clipboard),
              (PasteboardSnapshot{{{"UTF8_STRING", "copied"}}}));
}

TEST_F(PasteboardClientLiveTest, PendingRestoreRunsWhenTheClientGoes) {
    client.paste("bye");
    client = {};
    live.reset();
    EXPECT_EQ(backend->contents(PasteSelection::clipboard), kUserClipboard);
}

TEST_F(PasteboardClientLiveTest, KeyboardCommandIsPostedAndLogged) {
    LogCapture logs(LogCapture::Output::silenced);
    client.sendKeyboardCommand(KeyboardCommand::shiftReturn);
    EXPECT_EQ(backend->recorded(),
              (std::vector<std::string>{"command " +
                                        hotKeyDisplayString(Key::return_, {Modifier::shift})}));
    EXPECT_TRUE(logs.contains(LogLevel::debug, "Pasteboard", "Sent keyboard command: "));
}

TEST(PasteboardClientTest, TestValueReportsEveryOperationUnimplemented) {
    PasteboardClient client = PasteboardClient::testValue();
    EXPECT_NONFATAL_FAILURE(client.paste("x"), "Unimplemented: 'PasteboardClient.paste'");
    EXPECT_NONFATAL_FAILURE(client.copy("x"), "Unimplemented: 'PasteboardClient.copy'");
    EXPECT_NONFATAL_FAILURE(client.sendKeyboardCommand(KeyboardCommand::returnKey),
                            "Unimplemented: 'PasteboardClient.sendKeyboardCommand'");
}

}  // namespace
}  // namespace dictova
