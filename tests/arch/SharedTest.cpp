#include "arch/Shared.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "arch/IssueReporting.h"
#include "core/log/LogCapture.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

// Documents of the form "count=<n>"; anything else is unreadable.
FileCodec<int> countCodec(std::atomic<int>* encodes = nullptr) {
    return {
        [encodes](const int& value) {
            if (encodes) {
                ++*encodes;
            }
            if (value < 0) {
                throw std::runtime_error("negative counts cannot be written");
            }
            return "count=" + std::to_string(value);
        },
        [](const std::string& text) {
            if (text.rfind("count=", 0) != 0) {
                throw std::runtime_error("not a count document");
            }
            return std::stoi(text.substr(6));
        },
    };
}

// Documents of the form "1,2,3", written a number at a time; a negative number cannot be
// written, after the numbers before it went out. `encoding` (when given) is called before the
// second number of each document.
FileCodec<std::vector<int>> listCodec(std::function<void()> encoding = {}) {
    FileCodec<std::vector<int>> codec{
        [](const std::vector<int>&) -> std::string {
            throw std::logic_error("written in pieces only");
        },
        [](const std::string& text) {
            std::vector<int> values;
            for (std::size_t at = 0; at < text.size();) {
                std::size_t used = 0;
                values.push_back(std::stoi(text.substr(at), &used));
                at += used + 1;
            }
            return values;
        },
    };
    codec.encodeInPieces = [encoding](const std::vector<int>& values, const DocumentSink& sink) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i == 1 && encoding) {
                encoding();
            }
            if (values[i] < 0) {
                throw std::runtime_error("negative numbers cannot be written");
            }
            sink((i == 0 ? "" : ",") + std::to_string(values[i]));
        }
    };
    return codec;
}

class SharedTest : public ::testing::Test {
  protected:
    ~SharedTest() override { resetSharedValuesForTesting(); }

    std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor mainScope_{main_};
    LogCapture log_{LogCapture::Output::silenced};
    ScopedPrivateLogging privateLogging_{true};
    TemporaryFolder folder_;
};

TEST_F(SharedTest, HoldersOfOneKeySeeOneValue) {
    auto first = Shared<bool>::inMemory("isSettingHotKey", false);
    auto second = Shared<bool>::inMemory("isSettingHotKey", true);  // the first default stands
    EXPECT_FALSE(second.get());

    first.set(true);
    EXPECT_TRUE(second.get());
    EXPECT_EQ(first, second);
    EXPECT_NE(first, Shared<bool>::inMemory("isRemappingScratchpadFocused", false));

    const int result = second.withLock([&](bool& value) {
        value = !first.get();  // reading the value under its own lock does not dead-lock
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(first.get());
}

TEST_F(SharedTest, ChangesFromManyThreadsAreNotLost) {
    auto counter = Shared<int>::inMemory("counter", 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            auto mine = Shared<int>::inMemory("counter", 0);
            for (int i = 0; i < 1000; ++i) {
                mine.withLock([](int& value) { ++value; });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter.get(), 8000);
}

TEST_F(SharedTest, AKeyDeclaredWithTwoTypesIsAProgrammingError) {
    auto flag = Shared<bool>::inMemory("modelBootstrapState", false);
    IssueCapture issues;
    EXPECT_THROW(Shared<std::string>::inMemory("modelBootstrapState", ""), std::logic_error);
    ASSERT_EQ(issues.messages().size(), 1u);
    const std::string message = issues.messages()[0];
    EXPECT_TRUE(message.starts_with("Shared value 'modelBootstrapState' is declared as std::"))
        << message;
    EXPECT_TRUE(
        message.ends_with("basic_string<char, std::char_traits<char>, "
                          "std::allocator<char> > but already holds bool"))
        << message;
}

TEST_F(SharedTest, SubscribersHearEachChangeOnTheMainThreadUntilTheyLeave) {
    auto value = Shared<int>::inMemory("level", 0);
    std::vector<int> seen;
    auto subscription = value.subscribe([&](const int& now) {
        EXPECT_TRUE(main_->isMainThread());
        seen.push_back(now);
    });

    std::thread([&] {
        value.set(1);
        value.set(2);
    }).join();
    EXPECT_TRUE(seen.empty()) << "delivered only when the main thread runs";
    main_->runPending();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    value.set(3);
    subscription.cancel();
    main_->runPending();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(SharedTest, AMissingOrEmptyDocumentGivesTheDefault) {
    struct Case {
        const char* name;
        bool createEmptyFile;
    };
    for (const Case& c : {Case{"missing", false}, Case{"empty", true}}) {
        SCOPED_TRACE(c.name);
        resetSharedValuesForTesting();
        const auto file = folder_ / (std::string(c.name) + ".json");
        if (c.createEmptyFile) {
            writeFile(file, "");
        }
        auto stats = Shared<int>::fileStorage(file, 7, countCodec());
        EXPECT_EQ(stats.get(), 7);
        flushSharedWrites();
        EXPECT_EQ(std::filesystem::exists(file), c.createEmptyFile)
            << "nothing written before a change";
        EXPECT_TRUE(log_.lines().empty());

        stats.set(8);
        flushSharedWrites();
        EXPECT_EQ(readFile(file), "count=8");
    }
    EXPECT_EQ(filesIn(folder_.path()),
              (std::vector<std::filesystem::path>{"empty.json", "missing.json"}));
}

TEST_F(SharedTest, ADocumentIsReadOnceAndSharedByPath) {
    const auto file = folder_ / "usage_stats.json";
    writeFile(file, "count=5");
    auto first = Shared<int>::fileStorage(file, 0, countCodec());
    writeFile(file, "count=6");  // later declarations share the loaded value
    auto second =
        Shared<int>::fileStorage(folder_.path() / "." / "usage_stats.json", 0, countCodec());
    EXPECT_EQ(first.get(), 5);
    EXPECT_EQ(second.get(), 5);
    EXPECT_EQ(first, second);

    resetSharedValuesForTesting();
    EXPECT_EQ(Shared<int>::fileStorage(file, 0, countCodec()).get(), 6);
}

TEST_F(SharedTest, AnUnreadableDocumentIsKeptAsideBeforeTheDefaultReplacesIt) {
    const auto file = folder_ / "transcription_history.json";
    const std::string userBytes = "{\"history\":[{\"text\":\"one bad byte\xff";
    writeFile(file, userBytes);

    auto history = Shared<int>::fileStorage(file, 0, countCodec());
    EXPECT_EQ(history.get(), 0);

    const auto files = filesIn(folder_.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string aside = files[0].string();
    EXPECT_TRUE(aside.starts_with("transcription_history.unreadable-")) << aside;
    EXPECT_TRUE(aside.ends_with(".json")) << aside;
    EXPECT_EQ(readFile(folder_ / aside), userBytes);
    ASSERT_EQ(log_.lines("App").size(), 1u);
    EXPECT_EQ(log_.lines("App")[0], "Could not read " + file.string() +
                                        " (not a count document); kept it as " + aside +
                                        " and started from the defaults");

    history.set(1);
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "count=1");
    EXPECT_EQ(readFile(folder_ / aside), userBytes);

    // A second bad document within the same second keeps its own copy.
    resetSharedValuesForTesting();
    writeFile(file, "second bad document");
    Shared<int>::fileStorage(file, 0, countCodec());
    int kept = 0;
    for (const auto& name : filesIn(folder_.path())) {
        kept += name.string().starts_with("transcription_history.unreadable-") ? 1 : 0;
    }
    EXPECT_EQ(kept, 2);
}

// Something other than a document at a document's name (a link to a device, a FIFO nobody
// writes, a file far too large) is set aside at once, never read to the end or waited on.
TEST_F(SharedTest, ANameThatHoldsNoDocumentIsSetAsideWithoutReadingIt) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"link to a device",
         [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); },
         "not a regular file"},
        {"fifo", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const auto& file) { std::filesystem::create_directory(file); },
         "not a regular file"},
        {"huge file",
         [](const auto& file) {
             writeFile(file, "count=1");
             std::filesystem::resize_file(file, detail::maximumDocumentSize + 1);
         },
         "larger than 256 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSharedValuesForTesting();
        log_.clear();
        std::filesystem::remove_all(folder_.path());
        std::filesystem::create_directories(folder_.path());
        const auto file = folder_ / "dictova_settings.json";
        c.make(file);

        auto settings = Shared<int>::fileStorage(file, 7, countCodec());
        EXPECT_EQ(settings.get(), 7);
        const auto files = filesIn(folder_.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files[0].string().starts_with("dictova_settings.unreadable-")) << files[0];
        EXPECT_EQ(log_.lines("App"),
                  std::vector<std::string>{"Could not read " + file.string() + " (" + c.reason +
                                           "); kept it as " + files[0].string() +
                                           " and started from the defaults"});
        settings.set(8);
        flushSharedWrites();
        EXPECT_EQ(readFile(file), "count=8");
    }
}

// A document kept elsewhere and linked in (dotfiles) is read through its link.
TEST_F(SharedTest, ALinkToADocumentIsReadThroughIt) {
    const auto kept = folder_ / "dotfiles" / "usage_stats.json";
    std::filesystem::create_directories(kept.parent_path());
    writeFile(kept, "count=5");
    const auto file = folder_ / "usage_stats.json";
    std::filesystem::create_symlink(kept, file);
    EXPECT_EQ(Shared<int>::fileStorage(file, 0, countCodec()).get(), 5);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SharedTest, BurstsOfChangesBecomeFewWrites) {
    std::atomic<int> encodes = 0;
    const auto file = folder_ / "dictova_settings.json";
    auto settings = Shared<int>::fileStorage(file, 0, countCodec(&encodes));
    for (int i = 1; i <= 200; ++i) {
        settings.set(i);
    }
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "count=200");
    EXPECT_LT(encodes.load(), 20);
}

TEST_F(SharedTest, AValueThatCannotBeEncodedLeavesTheFileAlone) {
    const auto file = folder_ / "usage_stats.json";
    auto stats = Shared<int>::fileStorage(file, 0, countCodec());
    stats.set(3);
    flushSharedWrites();
    stats.set(-1);
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "count=3");
    EXPECT_EQ(log_.lines("App"), std::vector<std::string>{"Could not encode usage_stats.json: "
                                                          "negative counts cannot be written"});
    EXPECT_EQ(filesIn(folder_.path()), (std::vector<std::filesystem::path>{"usage_stats.json"}))
        << "no temporary file is left behind";
}

// A document handed to its file in pieces is written whole, or not at all: a value that fails
// halfway leaves the last document as it was and no part of the new one beside it.
TEST_F(SharedTest, ADocumentWrittenInPiecesIsWholeOrLeavesTheOldOne) {
    const auto file = folder_ / "transcription_history.json";
    auto history = Shared<std::vector<int>>::fileStorage(file, {}, listCodec());
    history.set({1, 2, 3});
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "1,2,3");

    history.set({4, 5, -6});
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "1,2,3");
    EXPECT_EQ(log_.lines("App"),
              std::vector<std::string>{"Could not encode transcription_history.json: negative "
                                       "numbers cannot be written"});
    EXPECT_EQ(filesIn(folder_.path()),
              (std::vector<std::filesystem::path>{"transcription_history.json"}))
        << "no temporary file is left behind";

    history.set({7});
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "7");
}

// The document is made from a snapshot, outside the value's lock: while it is being made the
// value can be read and changed at once, the document is the value as it was when the write
// began, and the change is written next.
TEST_F(SharedTest, TheValueStaysFreeWhileItsDocumentIsMadeAndNoChangeIsLost) {
    std::mutex mutex;
    std::condition_variable changed;
    bool encoding = false;
    bool mayGoOn = false;
    bool once = true;
    const auto file = folder_ / "transcription_history.json";
    auto history = Shared<std::vector<int>>::fileStorage(file, {}, listCodec([&] {
        std::unique_lock lock(mutex);
        if (std::exchange(once, false)) {
            encoding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return mayGoOn; });
        }
    }));
    std::vector<std::vector<int>> heard;
    auto subscription =
        history.subscribe([&](const std::vector<int>& value) { heard.push_back(value); });
    history.set({1, 2, 3});
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return encoding; }));
    }

    auto change = std::async(std::launch::async, [&] {
        history.withLock([](std::vector<int>& value) {
            value.push_back(4);
            value[0] = 10;
        });
        return history.get();
    });
    const bool changedMeanwhile = change.wait_for(std::chrono::seconds(10)) ==
                                  std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        mayGoOn = true;
    }
    changed.notify_all();
    ASSERT_TRUE(changedMeanwhile) << "the change waited for the document";
    EXPECT_EQ(change.get(), (std::vector<int>{10, 2, 3, 4}));

    flushSharedWrites();
    EXPECT_EQ(readFile(file), "10,2,3,4");
    main_->runPending();
    EXPECT_EQ(heard, (std::vector<std::vector<int>>{{1, 2, 3}, {10, 2, 3, 4}}));
}

// A value that counts the copies made of it, the cost a long history paid at every change.
struct Counted {
    int n = 0;
    static inline std::atomic<int> copies = 0;

    Counted() = default;
    explicit Counted(int n) : n(n) {}
    Counted(const Counted& other) : n(other.n) { ++copies; }
    Counted& operator=(const Counted& other) {
        n = other.n;
        ++copies;
        return *this;
    }
    Counted(Counted&&) = default;
    Counted& operator=(Counted&&) = default;
};

// Listeners and the writer share the value rather than copy it: a change costs no copy unless
// it comes while an earlier value is still held (a listener not yet told), and then one.
TEST_F(SharedTest, ListenersAndTheWriterShareTheValueInsteadOfCopyingIt) {
    const auto file = folder_ / "transcription_history.json";
    auto value = Shared<Counted>::fileStorage(
        file, Counted{},
        {[](const Counted& c) { return std::to_string(c.n); },
         [](const std::string& text) { return Counted{std::stoi(text)}; }});
    std::vector<int> heard;
    auto subscription = value.subscribe([&](const Counted& c) { heard.push_back(c.n); });
    Counted::copies = 0;
    for (int n = 1; n <= 3; ++n) {
        value.withLock([&](Counted& c) { c.n = n; });
        main_->runPending();
        flushSharedWrites();
    }
    EXPECT_EQ(Counted::copies.load(), 0);
    EXPECT_EQ(readFile(file), "3");
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));

    value.withLock([&](Counted& c) { c.n = 4; });
    value.withLock([&](Counted& c) { c.n = 5; });
    EXPECT_EQ(Counted::copies.load(), 1) << "the listener still holds 4 when 5 comes";
    main_->runPending();
    flushSharedWrites();
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(readFile(file), "5");

    // A reader's snapshot, likewise: no copy to take it, one if the value changes meanwhile.
    const auto kept = value.snapshot();
    EXPECT_EQ(Counted::copies.load(), 1);
    value.withLock([&](Counted& c) { c.n = 6; });
    EXPECT_EQ(Counted::copies.load(), 2);
    EXPECT_EQ(kept->n, 5);
    EXPECT_EQ(value.get().n, 6);
}

// Listeners hear each change with the value as it was when that change ended, a change made
// inside another one included.
TEST_F(SharedTest, AChangeInsideAnotherIsHeardAsItWasThen) {
    auto list = Shared<std::vector<int>>::inMemory("list", {});
    std::vector<std::vector<int>> heard;
    auto subscription =
        list.subscribe([&](const std::vector<int>& value) { heard.push_back(value); });
    list.withLock([&](std::vector<int>& value) {
        value.push_back(1);
        list.withLock([](std::vector<int>& inner) { inner.push_back(2); });
        value.push_back(3);
    });
    list.withLock([](std::vector<int>& value) { value.push_back(4); });
    main_->runPending();
    EXPECT_EQ(heard, (std::vector<std::vector<int>>{{1, 2}, {1, 2, 3}, {1, 2, 3, 4}}));
}

TEST_F(SharedTest, AFolderThatDisappearedIsMadeAgain) {
    const auto file = folder_ / "gone" / "dictova_settings.json";
    auto settings = Shared<int>::fileStorage(file, 0, countCodec());
    settings.set(4);
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "count=4");
}

// A document that cannot be written (here a file stands where its folder should be; a full
// disk or a read-only folder fail the same way) keeps its value in memory, is logged with the
// cause, is told to the observer once per run of failures and is written once it can be.
TEST_F(SharedTest, AFailedWriteIsToldOnceAndWrittenWhenItCanBe) {
    const auto folder = folder_ / "com.dictova.macos";
    const auto file = folder / "transcription_history.json";
    auto block = [&] {
        std::filesystem::remove_all(folder);
        writeFile(folder, "a file where the folder should be");
    };
    std::mutex toldMutex;
    std::vector<std::string> told;
    setSharedWriteFailureObserver(
        [&](const std::filesystem::path& failed, const std::string& cause) {
            std::lock_guard lock(toldMutex);
            told.push_back(failed.string() + ": " + cause);
        });
    auto history = Shared<int>::fileStorage(file, 0, countCodec());
    history.set(1);
    flushSharedWrites();
    block();
    history.set(2);
    flushSharedWrites();
    history.set(3);
    flushSharedWrites();
    const std::string failure = file.string() + ": Not a directory";
    EXPECT_EQ(told, std::vector<std::string>{failure});
    EXPECT_EQ(log_.lines("App"),
              (std::vector<std::string>{"Could not save " + failure, "Could not save " + failure}));
    EXPECT_EQ(history.get(), 3);

    // No further change is needed: the writer tries again by itself (here at the flush).
    std::filesystem::remove(folder);
    flushSharedWrites();
    EXPECT_EQ(readFile(file), "count=3");

    // After a success, a new failure is told again.
    block();
    history.set(4);
    flushSharedWrites();
    EXPECT_EQ(told, (std::vector<std::string>{failure, failure}));
    setSharedWriteFailureObserver({});
}

// A value that cannot be encoded is not saved either: it is told once like a refused write, and
// tried again by the writer, so it reaches the file once the encoder takes it.
TEST_F(SharedTest, AValueThatCannotBeEncodedIsToldOnceAndWrittenWhenItCanBe) {
    const auto file = folder_ / "usage_stats.json";
    std::atomic<bool> encodable = true;
    FileCodec<int> codec = countCodec();
    codec.encode = [&encodable, encode = codec.encode](const int& value) {
        if (!encodable) {
            throw std::runtime_error("out of memory");
        }
        return encode(value);
    };
    std::vector<std::string> told;
    setSharedWriteFailureObserver(
        [&](const std::filesystem::path& failed, const std::string& cause) {
            told.push_back(failed.string() + ": " + cause);
        });
    auto stats = Shared<int>::fileStorage(file, 0, codec);
    stats.set(1);
    flushSharedWrites();
    encodable = false;
    stats.set(2);
    flushSharedWrites();
    stats.set(3);
    EXPECT_EQ(flushSharedWrites(), std::vector<std::filesystem::path>{file})
        << "the flush names what it could not write";
    EXPECT_EQ(told, std::vector<std::string>{file.string() + ": cannot be encoded: out of memory"});
    EXPECT_EQ(log_.lines("App"),
              (std::vector<std::string>{"Could not encode usage_stats.json: out of memory",
                                        "Could not encode usage_stats.json: out of memory"}));
    EXPECT_EQ(readFile(file), "count=1");

    // No further change is needed.
    encodable = true;
    EXPECT_TRUE(flushSharedWrites().empty());
    EXPECT_EQ(readFile(file), "count=3");
    setSharedWriteFailureObserver({});
}

// The documents hold what the user dictated: readable by the user alone, whatever the umask.
TEST_F(SharedTest, DocumentsAndTheirNewFolderAreTheOwnersAlone) {
    const mode_t previous = ::umask(022);
    const auto folder = folder_ / "com.dictova.macos";
    const auto file = folder / "transcription_history.json";
    auto history = Shared<int>::fileStorage(file, 0, countCodec());
    history.set(1);
    flushSharedWrites();
    ::umask(previous);
    struct stat facts {};
    ASSERT_EQ(::stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace dictova
