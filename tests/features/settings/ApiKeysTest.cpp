// Saving, loading and deleting the API keys in the keyring, their masks, and the two one-time
// notices.
#include "features/settings/ApiKeyMask.h"
#include "features/settings/SettingsFixture.h"

namespace dictova::testing {
namespace {

using ApiKeysTest = SettingsTest;
using Pending = Feature::PendingKeychainAction;

const std::string dot = "\u2022";
// Appends whole strings because the bullet takes three bytes in UTF-8 and so does not fit the
// count-and-char constructor of std::string.
std::string dots(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += dot;
    }
    return text;
}

// An empty key has no mask, and up to five characters become as many dots. From six on, the first
// two and last two characters show around exactly four dots, so the mask does not give away the
// length: "abcdef" hides two characters behind four dots.
TEST(ApiKeyMask, CountsTheCharactersAUserSees) {
    struct Row {
        const char* name;
        std::string key;
        std::optional<std::string> mask;
    };
    // Both strings are one visible character made of two code points, so a mask that counted bytes
    // or code points would go wrong. accented + "bcd" + accented is seven code points but five
    // characters, which keeps it in the dots-only range.
    const std::string thumb = "\U0001F44D\U0001F3FD";  // thumbs up, medium skin tone
    const std::string accented = "e\u0301";            // e and a combining acute accent
    const Row rows[] = {
        {"empty", "", std::nullopt},
        {"one character", "x", dots(1)},
        {"five characters", "abcde", dots(5)},
        {"six characters", "abcdef", "ab" + dots(4) + "ef"},
        {"an emoji with a skin tone is one character", thumb, dots(1)},
        {"a combining accent is one character", accented + "bcd" + accented, dots(5)},
        {"the ends keep whole characters", thumb + accented + "cd" + accented + thumb,
         thumb + accented + dots(4) + accented + thumb},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(apiKeyMask(row.key), row.mask);
    }
}

// Until the explanation has been seen, a save writes nothing and is parked in
// pendingKeychainAction. That is a single slot, so a later save replaces the earlier one.
// Dismissing records the flag, empties the slot and sends the parked action again.
TEST_F(ApiKeysTest, TheFirstSaveWaitsForTheExplanationAndOnlyTheLastHeldSaveRuns) {
    makeStore();
    store->send(Feature::SaveCloudApiKey{"sk-first-key"}, [](State& s) {
        s.showKeychainExplanation = true;
        s.pendingKeychainAction = Pending::saveCloud("sk-first-key");
    });
    // Only the pending action changes here, since the explanation is already on screen from the
    // first save.
    store->send(Feature::SaveCloudApiKey{"sk-second-key"},
                [](State& s) { s.pendingKeychainAction = Pending::saveCloud("sk-second-key"); });
    EXPECT_TRUE(keyring.items.empty());

    store->send(Feature::DismissKeychainExplanation{}, [](State& s) {
        s.showKeychainExplanation = false;
        s.pendingKeychainAction.reset();
    });
    EXPECT_TRUE(settings().hasSeenKeychainExplanation);
    // The parked save comes back as an ordinary action. The flag is stored by now, so it passes
    // through to the keyring, and the resulting mask arrives as a second action.
    store->receive(Feature::SaveCloudApiKey{"sk-second-key"});
    const std::string mask = "sk" + dots(4) + "ey";
    store->receive(Feature::CloudApiKeyMaskLoaded{mask},
                   [&](State& s) { s.cloudApiKeyMask = mask; });
    EXPECT_EQ(keyring.items,
              (std::map<std::string, std::string>{{"dictova_openai_key", "sk-second-key"}}));
    EXPECT_TRUE(isCloudApiKeySet().get());

    // Seen once: the next save goes straight to the keyring.
    store->send(Feature::SaveAIEnhanceApiKey{"   "});
    // Three spaces count as a key: they are stored untrimmed and masked as three dots. With the
    // default settings the AI key goes to the same keyring entry as the cloud key, so it
    // overwrites "sk-second-key".
    store->receive(Feature::AIEnhanceApiKeyMaskLoaded{dots(3)},
                   [&](State& s) { s.aiEnhanceApiKeyMask = dots(3); });
    EXPECT_EQ(keyring.items["dictova_openai_key"], "   ");
}

// With an empty slot there is nothing to send again, so the flag is the only trace.
TEST_F(ApiKeysTest, DismissingWithNothingHeldOnlyRecordsIt) {
    makeStore();
    store->send(Feature::DismissKeychainExplanation{});
    store->finish();
    EXPECT_TRUE(settings().hasSeenKeychainExplanation);
    EXPECT_TRUE(calls.all().empty());
}

// A provider and a vendor with the same name use one keyring entry, so saving or deleting through
// one side affects the other. With different names, such as "anthropic" and "elevenlabs", the
// entries are independent.
TEST_F(ApiKeysTest, ProvidersAndVendorsOfOneNameShareTheirKey) {
    struct Row {
        std::string provider;
        std::string vendor;
        bool shared;
    };
    const Row rows[] = {{"openai", "openai", true},
                        {"groq", "groq", true},
                        {"mistral", "mistral", true},
                        {"anthropic", "elevenlabs", false},
                        {"openai", "elevenlabs", false}};
    const std::string key = "key-for-both";
    const std::string mask = "ke" + dots(4) + "th";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.provider + "/" + row.vendor);
        // Each pair starts with an empty keyring, so a mask that appears can only come from the
        // key saved in this row.
        keyring.items.clear();
        setSettings([&](DictovaSettings& s) {
            s.hasSeenKeychainExplanation = true;
            s.aiEnhanceProvider = row.provider;
            s.cloudTranscriptionVendor = row.vendor;
        });
        makeStore();
        store->send(Feature::SaveAIEnhanceApiKey{key});
        store->receive(Feature::AIEnhanceApiKeyMaskLoaded{mask},
                       [&](State& s) { s.aiEnhanceApiKeyMask = mask; });
        store->send(Feature::LoadCloudApiKeyMask{});
        // The cloud side never saved a key itself. It finds one only if the names match, and
        // otherwise the load answers with no mask.
        const auto cloudMask = row.shared ? std::optional(mask) : std::nullopt;
        store->receive(Feature::CloudApiKeyMaskLoaded{cloudMask},
                       [&](State& s) { s.cloudApiKeyMask = cloudMask; });

        // Deleting the cloud key removes the shared one; the other mask stays until it loads.
        store->send(Feature::DeleteCloudApiKey{});
        store->receive(Feature::CloudApiKeyMaskLoaded{std::nullopt},
                       [](State& s) { s.cloudApiKeyMask.reset(); });
        EXPECT_FALSE(isCloudApiKeySet().get());
        store->send(Feature::LoadAIEnhanceApiKeyMask{});
        // The reverse check after the deletion: a shared key is gone for the AI side too, while an
        // unshared one must have survived.
        const auto left = row.shared ? std::nullopt : std::optional(mask);
        store->receive(Feature::AIEnhanceApiKeyMaskLoaded{left},
                       [&](State& s) { s.aiEnhanceApiKeyMask = left; });
        store->finish();
    }
}

// After a save or a delete the mask is read back from the keyring, not built from the typed text.
// A failed write of "new-key-999999" over "old-key-123456" therefore shows "ol", four dots and
// "56", and the key still counts as set.
TEST_F(ApiKeysTest, AfterAFailedWriteTheMaskShowsWhatTheKeyringHolds) {
    setSettings([](DictovaSettings& s) { s.hasSeenKeychainExplanation = true; });
    keyring.items["dictova_openai_key"] = "old-key-123456";
    keyring.failSet = true;
    keyring.failDelete = true;
    const std::string oldMask = "ol" + dots(4) + "56";
    makeStore();
    store->send(Feature::SaveCloudApiKey{"new-key-999999"});
    store->receive(Feature::CloudApiKeyMaskLoaded{oldMask},
                   [&](State& s) { s.cloudApiKeyMask = oldMask; });
    EXPECT_TRUE(isCloudApiKeySet().get());

    store->send(Feature::DeleteCloudApiKey{});
    // No state change is expected, because the delete failed and the reloaded mask equals the one
    // already shown.
    store->receive(Feature::CloudApiKeyMaskLoaded{oldMask});
    EXPECT_TRUE(isCloudApiKeySet().get());

    // Writes still fail, but now there is no old key either, so the reload reports no mask
    // although a key was just submitted.
    keyring.items.clear();
    store->send(Feature::SaveAIEnhanceApiKey{"new-key-999999"});
    store->receive(Feature::AIEnhanceApiKeyMaskLoaded{std::nullopt});
}

// None of these names has a keyring account, so each of the six key actions ends without a state
// change or a follow-up action. The explanation is marked as seen beforehand, because otherwise
// the saves would be parked instead of reaching the account lookup.
TEST_F(ApiKeysTest, KeyActionsStopWithoutAKeyringAccount) {
    for (const std::string provider : {"local", "appleIntelligence", "nobody"}) {
        SCOPED_TRACE(provider);
        setSettings([&](DictovaSettings& s) {
            s.hasSeenKeychainExplanation = true;
            s.aiEnhanceProvider = provider;
            s.cloudTranscriptionVendor = provider;
        });
        makeStore();
        for (const Action& action : std::vector<Action>{
                 Feature::SaveAIEnhanceApiKey{"key"}, Feature::LoadAIEnhanceApiKeyMask{},
                 Feature::DeleteAIEnhanceApiKey{}, Feature::SaveCloudApiKey{"key"},
                 Feature::LoadCloudApiKeyMask{}, Feature::DeleteCloudApiKey{}}) {
            store->send(action);
        }
        store->send(Feature::SaveCloudApiKey{""});
        store->finish();
        EXPECT_TRUE(calls.all().empty());
    }
}

// The arrival of a mask clears the input field, so half-typed text is lost whenever the mask is
// reloaded. "stored" has six characters, the shortest length that shows its ends.
TEST_F(ApiKeysTest, ALoadEmptiesTheFieldBeingTyped) {
    keyring.items["dictova_openai_key"] = "stored";
    makeStore();
    store->send(Feature::BindingAction{Feature::Binding::aiEnhanceApiKeyInput("sk-half")},
                [](State& s) { s.aiEnhanceApiKeyInput = "sk-half"; });
    store->send(Feature::LoadAIEnhanceApiKeyMask{});
    store->receive(Feature::AIEnhanceApiKeyMaskLoaded{"st" + dots(4) + "ed"}, [&](State& s) {
        s.aiEnhanceApiKeyMask = "st" + dots(4) + "ed";
        s.aiEnhanceApiKeyInput.clear();
    });
}

// Dismissing the notice is what records it as seen.
TEST_F(ApiKeysTest, TheCloudPrivacyNoticeIsShownOnce) {
    setSettings([](DictovaSettings& s) { s.cloudTranscriptionVendor = "other"; });
    makeStore();
    store->send(Feature::SetTranscriptionMode{"cloud"},
                [](State& s) { s.showCloudPrivacyNotice = true; });
    store->skipReceivedActions();
    store->send(Feature::DismissCloudPrivacyNotice{},
                [](State& s) { s.showCloudPrivacyNotice = false; });
    EXPECT_TRUE(settings().hasSeenCloudPrivacyNotice);
    // Leaving cloud mode first makes the next action a real switch back to it, the moment at which
    // the notice would appear again.
    store->send(Feature::SetTranscriptionMode{"local"});
    store->skipReceivedActions();
    // No state change is given: showCloudPrivacyNotice has to stay false.
    store->send(Feature::SetTranscriptionMode{"cloud"});
    store->skipReceivedActions();
}

}  // namespace
}  // namespace dictova::testing
