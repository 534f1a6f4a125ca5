/*
 * Exercises the keychain client from two sides: what its calls return, throw and log, and what a
 * private keyring daemon then holds when it is asked directly. The fixture starts a session bus,
 * then the daemon on it, and exports the address before the first client call. Later tests stop
 * the daemon, up front or in the middle of an operation through a GLib message filter, to separate
 * an unreachable keyring from a missing key. The last test runs with no daemon and checks
 * failures, log lines and files.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arch/IssueReporting.h"
#include "app/live/keychain/KeychainClientLive.h"
#include "core/log/LogCapture.h"
#include "support/BusMonitor.h"
#include "support/KeyringDaemon.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

using testing::BusMonitor;
using testing::KeyringDaemon;
using testing::SessionBus;
using testing::TemporaryFolder;

// Expected log lines further down spell this text out, so a change here has to be made there as
// well.
constexpr const char* kAccount = "dictova_openai_key";
constexpr const char* kOtherAccount = "dictova_groq_key";

// Each call reports one message and falls back to its failure value, nullopt or false. The
// messages are compared in call order, and delete_ reports itself without the underscore.
TEST(KeychainClientTest, ARecordWithoutOperationsReportsEachCall) {
    IssueCapture issues;
    const auto client = KeychainClient::testValue();
    EXPECT_EQ(client.get(kAccount), std::nullopt);
    EXPECT_FALSE(client.set(kAccount, "sk-test"));
    EXPECT_FALSE(client.delete_(kAccount));
    EXPECT_FALSE(client.exists(kAccount));
    EXPECT_EQ(issues.messages(), (std::vector<std::string>{
                                     "Unimplemented: 'KeychainClient.get'",
                                     "Unimplemented: 'KeychainClient.set'",
                                     "Unimplemented: 'KeychainClient.delete'",
                                     "Unimplemented: 'KeychainClient.exists'",
                                 }));
}

// The live client against a keyring daemon of the test's own. libsecret talks over GLib's
// process-wide session connection, which keeps the first bus it meets: each test program
// (ctest runs every test in one) uses one bus.
class KeychainClientLiveTest : public ::testing::Test {
  protected:
    // The assertions come first because an empty address or a daemon that failed to start would
    // turn each later check into a misleading keyring error.
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty());
        ASSERT_TRUE(keyring_.started());
        bus_.exportAddress();
    }

    // Asks the daemon directly instead of the client, so a fault shared by the client's own set
    // and get can't hide. Both attributes must match, and each result is a flat map with keys such
    // as "secret", "label" and "attribute.account".
    std::vector<std::map<std::string, std::string>> items(const std::string& account) const {
        return keyring_.search({{"service", "com.dictova.macos"}, {"account", account}});
    }

    // The order of these members matters: the daemon is built on the bus, and reverse destruction
    // ends it before the bus goes.
    SessionBus bus_;
    KeyringDaemon keyring_{bus_};
    LogCapture log_{LogCapture::Output::silenced};
    // Built before SetUp exports the address, so making the client must not open the session
    // connection yet.
    KeychainClient client_ = KeychainClientLive::client();
};

TEST_F(KeychainClientLiveTest, AStoredValueReadsBackAsWritten) {
    // All values go to the same account, so from the second round on set also has to replace what
    // the round before stored.
    const std::vector<std::string> values{"sk-proj-0123456789abcdef", "clé-ключ-鍵 🔑", ""};
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(client_.set(kAccount, value));
        EXPECT_EQ(client_.get(kAccount), value);
        EXPECT_TRUE(client_.exists(kAccount));
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(KeychainClientLiveTest, SettingTwiceKeepsOneItemWithTheSecondValue) {
    ASSERT_TRUE(client_.set(kAccount, "first-key"));
    ASSERT_TRUE(client_.set(kAccount, "second-key"));

    const auto found = items(kAccount);
    // Stops the test on any other count, since the lines below index found[0].
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].at("secret"), "second-key");
    // The label names the account; the key itself appears nowhere but in the secret.
    EXPECT_EQ(found[0].at("label"), kAccount);
    EXPECT_EQ(found[0].at("attribute.service"), "com.dictova.macos");
    EXPECT_EQ(found[0].at("attribute.account"), kAccount);
    EXPECT_EQ(client_.get(kAccount), "second-key");
}

TEST_F(KeychainClientLiveTest, MissingItemsAreNoErrors) {
    EXPECT_EQ(client_.get(kAccount), std::nullopt);
    EXPECT_FALSE(client_.exists(kAccount));
    // Deleting an item that isn't there counts as success: the wanted state already holds.
    EXPECT_TRUE(client_.delete_(kAccount));

    ASSERT_TRUE(client_.set(kAccount, "sk-live"));
    EXPECT_TRUE(client_.delete_(kAccount));
    EXPECT_FALSE(client_.exists(kAccount));
    EXPECT_EQ(client_.get(kAccount), std::nullopt);
    EXPECT_TRUE(items(kAccount).empty());
    EXPECT_TRUE(log_.lines().empty());
}

// The two items share the service and differ only in the account, so a delete that matched on the
// service alone would take both.
TEST_F(KeychainClientLiveTest, AccountsAreIndependent) {
    ASSERT_TRUE(client_.set(kAccount, "openai-key"));
    ASSERT_TRUE(client_.set(kOtherAccount, "groq-key"));
    ASSERT_TRUE(client_.delete_(kAccount));
    EXPECT_EQ(client_.get(kOtherAccount), "groq-key");
    EXPECT_TRUE(client_.exists(kOtherAccount));
    EXPECT_EQ(items(kOtherAccount).size(), 1u);
}

TEST_F(KeychainClientLiveTest, ItemsAreFoundByServiceAndAccountWhoeverStoredThem) {
    ASSERT_TRUE(keyring_.store("stored by hand", "hand-key",
                               {{"service", "com.dictova.macos"}, {"account", kAccount}}));
    // Same account name as the second lookup below but a different service, so a search by account
    // alone would wrongly find it.
    ASSERT_TRUE(keyring_.store("another program", "not-ours",
                               {{"service", "org.example.other"}, {"account", kOtherAccount}}));
    EXPECT_EQ(client_.get(kAccount), "hand-key");
    EXPECT_FALSE(client_.exists(kOtherAccount));
    EXPECT_EQ(client_.get(kOtherAccount), std::nullopt);

    // A replace removes the item stored by hand too.
    ASSERT_TRUE(client_.set(kAccount, "replacement"));
    // One item left means the replace matched by attributes: the item stored by hand had another
    // label and would otherwise remain as a second one.
    EXPECT_EQ(items(kAccount).size(), 1u);
}

TEST_F(KeychainClientLiveTest, TextThatIsNotUtf8IsNeitherStoredNorReturned) {
    ScopedPrivateLogging reveal(true);
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The refusal shows only in the return
    // value; no log line is written.
    EXPECT_FALSE(client_.set(kAccount, std::string("key-\xff\xfe")));
    EXPECT_TRUE(items(kAccount).empty());
    EXPECT_TRUE(log_.lines().empty());

    // Stored through the daemon because set refuses such text. 0xc3 opens a two-byte sequence and
    // the text ends right after it.
    ASSERT_TRUE(keyring_.store(kAccount, std::string("raw-\xc3"),
                               {{"service", "com.dictova.macos"}, {"account", kAccount}}));
    // Unreadable text gives nullopt plus one log line, whereas an unreachable keyring throws.
    EXPECT_EQ(client_.get(kAccount), std::nullopt);
    EXPECT_EQ(log_.lines(),
              (std::vector<std::string>{"Keychain get failed for dictova_openai_key: OSStatus 0"}));
}

TEST_F(KeychainClientLiveTest, ExistsNeitherReadsTheSecretNorUnlocksALockedCollection) {
    ASSERT_TRUE(client_.set(kAccount, "sk-locked"));
    ASSERT_TRUE(keyring_.lock());

    // Started after the set and the lock, so that their calls are not among those recorded.
    BusMonitor monitor(bus_);
    ASSERT_TRUE(monitor.started());
    EXPECT_TRUE(client_.exists(kAccount));
    EXPECT_FALSE(client_.exists(kOtherAccount));

    EXPECT_EQ(keyring_.isLocked(), true);
    const auto calls = monitor.methodCalls();
    // Shows that the monitor really recorded the lookup; with an empty list the loop below would
    // pass without checking anything.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "org.freedesktop.Secret.Service.SearchItems"),
              calls.end());
    for (const auto& call : calls) {
        EXPECT_EQ(call.find("Unlock"), std::string::npos) << call;
        EXPECT_EQ(call.find("Prompt"), std::string::npos) << call;
        // A substring search, so it rules out both GetSecret and GetSecrets.
        EXPECT_EQ(call.find("GetSecret"), std::string::npos) << call;
    }
}

// A keyring daemon that holds its name but answers nothing (stopped, hung) is told apart from a
// missing key within a few seconds instead of D-Bus's 25; a hang fails the test by its timeout.
TEST_F(KeychainClientLiveTest, AKeyringThatDoesNotAnswerIsUnreachableNotAMissingKey) {
    // The key is present, so nullopt from the get below would be a false answer and not just an
    // unclear one.
    ASSERT_TRUE(client_.set(kAccount, "sk-stored"));
    ASSERT_TRUE(keyring_.freeze(true));
    try {
        client_.get(kAccount);
        ADD_FAILURE() << "a stopped keyring read as a missing or present key";
    } catch (const KeychainError& error) {
        EXPECT_TRUE(error.unreachable());
    }
    ASSERT_TRUE(keyring_.freeze(false));
    EXPECT_EQ(client_.get(kAccount), "sk-stored");
}

// Stops the keyring daemon the moment a call of `method` to an object under `path` leaves this
// process (a filter on GLib's shared session connection, which libsecret uses), before the
// daemon can answer it: a keyring that answered everything before and hangs at that call.
class FreezeAtCall {
  public:
    // g_bus_get_sync hands out the process's shared connection with a reference of its own, and
    // the filter is given the bare address of this object.
    FreezeAtCall(const KeyringDaemon& keyring, std::string method, std::string path)
        : keyring_(keyring), method_(std::move(method)), path_(std::move(path)) {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_ != nullptr) {
            filter_ = g_dbus_connection_add_filter(bus_, &FreezeAtCall::filter, this, nullptr);
        }
    }
    // The filter goes first, while the connection is still held, because it reads the members of
    // this object.
    ~FreezeAtCall() {
        if (bus_ != nullptr) {
            g_dbus_connection_remove_filter(bus_, filter_);
            g_object_unref(bus_);
        }
    }
    // A copy would remove the same filter and drop the same reference a second time.
    FreezeAtCall(const FreezeAtCall&) = delete;
    FreezeAtCall& operator=(const FreezeAtCall&) = delete;

    bool frozen() const { return frozen_; }

  private:
    // Sees each message of the connection in both directions. Replies carry no member or path,
    // hence the null checks.
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer data) {
        auto& self = *static_cast<FreezeAtCall*>(data);
        const char* member = g_dbus_message_get_member(message);
        const char* path = g_dbus_message_get_path(message);
        // The exchange stands last, so only a matching outgoing call sets the flag, and only the
        // first such call stops the daemon.
        if (!incoming && member != nullptr && path != nullptr && self.method_ == member &&
            std::string_view(path).starts_with(self.path_) && !self.frozen_.exchange(true)) {
            // On GLib's worker thread, before the message is written: the daemon is stopped
            // (every thread of it) by the time the call reaches it.
            self.keyring_.freeze(true);
        }
        // Returning the message lets it go out unchanged; returning null would drop it, and the
        // daemon would never be sent the call.
        return message;
    }

    const KeyringDaemon& keyring_;
    // Read on GLib's thread without a lock, which works because neither string changes after
    // construction.
    const std::string method_;
    const std::string path_;
    GDBusConnection* bus_ = nullptr;
    guint filter_ = 0;
    // Written on GLib's worker thread and read by the test's thread, hence atomic.
    std::atomic<bool> frozen_ = false;
};

// A keyring that answers the first calls of an operation and then hangs costs seconds, not
// D-Bus's 25, at whichever call it hangs: libsecret makes some on proxies of its own.
TEST_F(KeychainClientLiveTest, AKeyringThatStopsAnsweringMidwayCostsSeconds) {
    struct Case {
        std::string operation;
        std::string method;
        std::string path;
    };
    // The path is a prefix. "/org/freedesktop/secrets" also matches the service object itself,
    // while the trailing "collection/" leaves it out: a GetAll on the service doesn't trigger the
    // freeze, one on an object below a collection does.
    const std::vector<Case> cases{
        {"get", "GetSecrets", "/org/freedesktop/secrets"},
        {"set", "CreateItem", "/org/freedesktop/secrets"},
        {"delete", "Delete", "/org/freedesktop/secrets/collection/"},
        {"exists", "GetAll", "/org/freedesktop/secrets/collection/"},
    };
    // Brings the four operations to one form in which true means it claimed to succeed. For get,
    // only a KeychainError marked unreachable gives false; a returned value, nullopt included,
    // gives true.
    const std::map<std::string, std::function<bool()>> operations{
        {"get",
         [&] {
             try {
                 client_.get(kAccount);
             } catch (const KeychainError& error) {
                 return !error.unreachable();
             }
             return true;
         }},
        {"set", [&] { return client_.set(kAccount, "sk-new"); }},
        {"delete", [&] { return client_.delete_(kAccount); }},
        {"exists", [&] { return client_.exists(kAccount); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation + " hanging at " + c.method);
        // Gives each round an item to work on. It also overwrites whatever the round before left,
        // such as a "sk-new" that the daemon may still store once it runs again.
        ASSERT_TRUE(client_.set(kAccount, "sk-stored"));
        bool succeeded = true;
        {
            // Declared before the future, so it is destroyed after it: a future from std::async
            // waits for its task, and the filter stays in place until the operation has ended.
            FreezeAtCall freeze(keyring_, c.method, c.path);
            // Runs on a thread of its own so that the wait can be given a limit; a direct call
            // could only be timed after it returned.
            auto operation = std::async(std::launch::async, operations.at(c.operation));
            // D-Bus's own timeout is 25 s.
            ASSERT_EQ(operation.wait_for(std::chrono::seconds(15)), std::future_status::ready)
                << "the operation waited for the hung keyring";
            succeeded = operation.get();
            EXPECT_TRUE(freeze.frozen()) << "the operation never called " << c.method;
        }
        EXPECT_FALSE(succeeded) << "a hung keyring's call counted as done";
        // The daemon has to run again before the next round's set and before the final get.
        ASSERT_TRUE(keyring_.freeze(false));
    }
    EXPECT_EQ(client_.get(kAccount), "sk-stored");
}

// No Secret Service on the bus, and none that the bus could start.
TEST(KeychainClientWithoutSecretServiceTest, EveryOperationFailsAndNothingIsWritten) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    bus.exportAddress();
    // Anything written below the usual home and XDG folders lands here, where the search at the
    // end finds it.
    TemporaryFolder home;
    const std::map<std::string, std::filesystem::path> folders{{"HOME", home.path()},
                                                               {"XDG_DATA_HOME", home / "data"},
                                                               {"XDG_CONFIG_HOME", home / "config"},
                                                               {"XDG_CACHE_HOME", home / "cache"}};
    // nullopt records that a variable was unset, so that it can be unset again instead of being
    // left empty.
    std::map<std::string, std::optional<std::string>> previous;
    for (const auto& [name, folder] : folders) {
        if (const char* value = ::getenv(name.c_str())) {
            // Copied into a string at once, because the setenv below may invalidate the pointer
            // from getenv.
            previous[name] = value;
        } else {
            previous[name] = std::nullopt;
        }
        ::setenv(name.c_str(), folder.c_str(), 1);
    }

    const std::string apiKey = "sk-never-anywhere-4d1f0c";
    LogCapture log(LogCapture::Output::silenced);
    // With private values shown, a key that got into a log message would be found by the search
    // below instead of being masked.
    ScopedPrivateLogging reveal(true);
    const auto client = KeychainClientLive::client();
    EXPECT_FALSE(client.set(kAccount, apiKey));
    try {
        client.get(kAccount);
        ADD_FAILURE() << "a keyring nobody runs read as a missing key";
    } catch (const KeychainError& error) {
        EXPECT_TRUE(error.unreachable());
        EXPECT_TRUE(std::string(error.what()).starts_with("The keyring could not be reached: "))
            << error.what();
    }
    EXPECT_FALSE(client.delete_(kAccount));
    // Returns false without a log line, unlike the other three operations.
    EXPECT_FALSE(client.exists(kAccount));

    // set's own delete fails first, then its store; each names the account and a code.
    const auto lines = log.lines();
    // Four lines: two from set, one from get, one from delete_.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("Keychain delete failed for dictova_openai_key: OSStatus "));
    EXPECT_TRUE(lines[1].starts_with("Keychain set failed for dictova_openai_key: OSStatus "));
    EXPECT_TRUE(lines[2].starts_with("Keychain get failed for dictova_openai_key: OSStatus "));
    EXPECT_TRUE(lines[3].starts_with("Keychain delete failed for dictova_openai_key: OSStatus "));
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find(apiKey), std::string::npos);
        EXPECT_EQ(record.category, "AIEnhance");
        EXPECT_EQ(record.level, LogLevel::error);
    }

    // The folder must stay empty, so reaching the body is already a failure; the read then tells
    // whether the key itself was written out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        ADD_FAILURE() << "written under HOME: " << entry.path();
        if (entry.is_regular_file()) {
            EXPECT_EQ(testing::readFile(entry.path()).find(apiKey), std::string::npos);
        }
    }

    // The environment belongs to the whole process, so it is put back for whatever runs after this
    // test.
    for (const auto& [name, value] : previous) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

}  // namespace
}  // namespace dictova
