/*
 * Pins down how a DictovaSettings record gets its defaults, is read from JSON text, is written
 * back and is compared. Reading runs through two tables: one pairs a document with the change it
 * should make to the defaults, the other pairs a bad document with a part of the expected error.
 * Writing starts mostly from everyFieldChanged() and looks at key counts, key order, exact text
 * and the round trip. Many checks end in whole-record equality, which also covers the identifiers
 * of the word rules, so it matters where those identifiers come from.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/records/DictovaSettings.h"

namespace dictova {
namespace {

using json::Json;
using json::JsonError;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The stored form of controlK() below. Read cases splice this text into a document and expect
// controlK() in the record, so the two must change together.
const char* const kControlK =
    R"({"key":"k","modifiers":{"modifiers":[{"kind":"control","side":"left"}]}})";

HotKey controlK() {
    return HotKey{Key::k, Modifiers{Modifier{Modifier::Kind::control, Modifier::Side::left}}};
}

// Fills all optional fields, so writing the result yields one key per field, 38 in total. The word
// rules get new random identifiers on each call, so two calls give unequal records; a test that
// compares must keep one result and work on copies of it.
DictovaSettings everyFieldChanged() {
    DictovaSettings s;
    s.soundEffectsEnabled = false;
    s.soundEffectsVolume = 0.1;
    s.hotkey = controlK();
    s.openOnLogin = true;
    s.showDockIcon = false;
    s.selectedModel = "openai_whisper-large-v3";
    s.useClipboardPaste = false;
    s.preventSystemSleep = false;
    s.recordingAudioBehavior = RecordingAudioBehavior::mute;
    s.minimumKeyTime = 0.35;
    s.copyToClipboard = true;
    s.useDoubleTapOnly = true;
    s.outputLanguage = "de";
    s.selectedMicrophoneID = "73";
    s.saveTranscriptionHistory = false;
    s.maxHistoryEntries = 250;
    s.pasteLastTranscriptHotkey = HotKey{Key::p, Modifiers{Modifier::command}};
    s.hasCompletedModelBootstrap = true;
    s.hasCompletedStorageMigration = true;
    s.selectedModelRepo = "someone/whisper-models";
    s.wordRemovalsEnabled = true;
    s.wordRemovals = {WordRemoval{Uuid::random(), false, "like"}};
    s.wordRemappings = {WordRemapping{Uuid::random(), true, "dictova", "Dictova"}};
    s.uiLanguage = "pt-BR";
    s.hasCompletedOnboarding = true;
    s.aiEnhanceEnabled = true;
    s.aiEnhanceProvider = "anthropic";
    s.aiEnhanceModel = "claude-sonnet-4-6";
    // Listed with email first, while StoredForms expects code first in the written text: the order
    // given here does not survive.
    s.aiEnhanceCategoryPrompts = {{"email", "Be formal."}, {"code", "Keep identifiers."}};
    s.aiEnhanceLocalModelId = "qwen2.5-1.5b";
    s.transcriptionMode = "cloud";
    s.cloudTranscriptionVendor = "groq";
    s.cloudTranscriptionModel = "whisper-large-v3-turbo";
    s.hasSeenCloudPrivacyNotice = true;
    s.hasSeenKeychainExplanation = true;
    s.systemTranscriptionLocale = "en_US";
    s.localStreamingEnabled = true;
    s.notchCapsuleFontSize = 15.5;
    return s;
}

// Returns the keys in the order the document iterates them, unsorted, so that a comparison checks
// the written order as well as the set of keys.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(SettingsDefaults, FactoryValues) {
    const DictovaSettings& d = defaultSettings();
    // Compares addresses: both functions must hand out the same object, not two equal ones.
    EXPECT_EQ(&d, &defaultDictovaSettings());
    // Equality includes rule identifiers, so this holds only if a newly constructed record takes
    // the shared identifiers for its default removals instead of generating its own.
    EXPECT_EQ(d, DictovaSettings{});
    // A hotkey may consist of modifiers alone: the key inside it is empty, but the hotkey itself
    // is present. That differs from the paste shortcut below, where the whole hotkey can be
    // absent.
    EXPECT_EQ(d.hotkey, (HotKey{std::nullopt, Modifiers{Modifier::option}}));
    EXPECT_EQ(d.pasteLastTranscriptHotkey,
              (HotKey{Key::v, Modifiers{Modifier::option, Modifier::shift}}));
    EXPECT_EQ(d.soundEffectsVolume, 0.2);
    EXPECT_EQ(d.selectedModel, "parakeet-tdt-0.6b-v3-coreml");
    EXPECT_EQ(d.recordingAudioBehavior, RecordingAudioBehavior::doNothing);
    EXPECT_EQ(d.uiLanguage, "zh-Hant");
    EXPECT_EQ(d.transcriptionMode, "local");
    EXPECT_EQ(d.notchCapsuleFontSize, 13.0);
    std::vector<std::string> patterns;
    for (const auto& rule : d.wordRemovals) {
        EXPECT_TRUE(rule.isEnabled);
        patterns.push_back(rule.pattern);
    }
    EXPECT_THAT(patterns, ElementsAre("uh+", "um+", "er+", "hm+"));
    EXPECT_EQ(d.wordRemovals, defaultWordRemovals());
}

// The table must list its rows in enum order, because the last check shows that documents are
// written in that same order. A new setting therefore needs its enum value and its table row at
// matching places, and the count of 38 here raised.
TEST(SettingsKeys, FieldTableFollowsTheKeyOrder) {
    std::vector<std::string> tableKeys;
    for (const auto& row : settingsFieldTable()) {
        tableKeys.emplace_back(rawValue(row.key));
    }
    std::vector<std::string> allKeys;
    for (std::size_t i = 0; i < dictovaSettingKeyCount; ++i) {
        // The cast relies on enum values running from 0 to the key count without gaps.
        const auto key = static_cast<DictovaSettingKey>(i);
        EXPECT_EQ(fromRawValue(std::type_identity<DictovaSettingKey>{}, rawValue(key)), key);
        // This key is still read from older documents but has no field of its own, so it has no
        // table row. That makes 39 enum values for 38 rows.
        if (key != DictovaSettingKey::pauseMediaOnRecord) {
            allKeys.emplace_back(rawValue(key));
        }
    }
    EXPECT_EQ(tableKeys.size(), 38u);
    EXPECT_EQ(tableKeys, allKeys);
    EXPECT_EQ(rawValue(DictovaSettingKey::pauseMediaOnRecord), "pauseMediaOnRecord");
    // Row and enum positions agree up to 8. The legacy key takes enum value 9, so from there on a
    // row's index is one lower than its enum value: row 9 belongs to value 10. Do not use one as
    // an index for the other.
    EXPECT_EQ(tableKeys[8], "recordingAudioBehavior");
    EXPECT_EQ(rawValue(static_cast<DictovaSettingKey>(9)), "pauseMediaOnRecord");
    // Lookup is case-sensitive, and an unknown name gives an empty optional instead of an
    // exception.
    EXPECT_EQ(fromRawValue(std::type_identity<DictovaSettingKey>{}, "HotKey"), std::nullopt);
    EXPECT_EQ(keysOf(json::write(everyFieldChanged())), tableKeys) << "written in field order";
}

struct ReadCase {
    // Becomes the last part of the test's name through the lambda at the end of the instantiation,
    // so it must be unique in the suite and hold only letters, digits and underscores.
    const char* name;
    std::string document;
    std::function<void(DictovaSettings&)> change;  // applied to the defaults
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ReadCase. Without it, a failure would print the struct as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsReading : public ::testing::TestWithParam<ReadCase> {};

// Compares the whole record, so a document that changes some field beyond those its case names
// fails as well.
TEST_P(SettingsReading, StartsFromTheDefaultsAndTakesEachPresentKey) {
    DictovaSettings expected = defaultSettings();
    GetParam().change(expected);
    EXPECT_EQ(DictovaSettings::fromJsonText(GetParam().document), expected);
}

// Absent keys keep their defaults, and so does null, except for the paste shortcut, where null
// means no shortcut. Empty text reads like an empty object. The legacy pause key counts only while
// recordingAudioBehavior is absent or null: true then gives pauseMedia and false leaves doNothing.
// Once the new key has a value, the legacy one is not even type-checked, so "yes" passes there. An
// empty rule list is a real value and replaces the default removals.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsReading,
    ::testing::Values(
        ReadCase{"emptyObject", "{}", [](auto&) {}}, ReadCase{"emptyText", "", [](auto&) {}},
        ReadCase{"onlyHotkey", std::string(R"({"hotkey":)") + kControlK + "}",
                 [](auto& s) {
                     s.hotkey = controlK();
                     // A document that has a hotkey key but no hasCompletedOnboarding counts as
                     // onboarded. The presence of the key decides, not its value, so the next case
                     // gets the same result from null; an explicit false overrides the inference.
                     s.hasCompletedOnboarding = true;
                 }},
        ReadCase{"nullHotkeyStillMeansOnboarded", R"({"hotkey":null})",
                 [](auto& s) { s.hasCompletedOnboarding = true; }},
        ReadCase{"onboardingFalseWins",
                 std::string(R"({"hasCompletedOnboarding":false,"hotkey":)") + kControlK + "}",
                 [](auto& s) { s.hotkey = controlK(); }},
        ReadCase{"legacyPauseTrue", R"({"pauseMediaOnRecord":true})",
                 [](auto& s) { s.recordingAudioBehavior = RecordingAudioBehavior::pauseMedia; }},
        ReadCase{"legacyPauseFalse",
                 R"({"recordingAudioBehavior":null,"pauseMediaOnRecord":false})", [](auto&) {}},
        ReadCase{"newKeyWinsOverLegacy",
                 R"({"recordingAudioBehavior":"mute","pauseMediaOnRecord":true})",
                 [](auto& s) { s.recordingAudioBehavior = RecordingAudioBehavior::mute; }},
        ReadCase{"legacyNotConsultedWhenNewKeyPresent",
                 R"({"recordingAudioBehavior":"pauseMedia","pauseMediaOnRecord":"yes"})",
                 [](auto& s) { s.recordingAudioBehavior = RecordingAudioBehavior::pauseMedia; }},
        ReadCase{"unknownKeysIgnored", R"({"theme":"dark","PauseMediaOnRecord":true,"1":2})",
                 [](auto&) {}},
        ReadCase{"integerIsADouble", R"({"soundEffectsVolume":0,"minimumKeyTime":1})",
                 [](auto& s) {
                     // A JSON integer is accepted for a floating-point field. The reverse is
                     // refused: 10.5 for maxHistoryEntries is among the failures below.
                     s.soundEffectsVolume = 0;
                     s.minimumKeyTime = 1;
                 }},
        ReadCase{"nullKeepsTheDefault", R"({"soundEffectsEnabled":null,"outputLanguage":null})",
                 [](auto&) {}},
        ReadCase{"pasteHotkeyNullMeansNone", R"({"pasteLastTranscriptHotkey":null})",
                 [](auto& s) { s.pasteLastTranscriptHotkey = std::nullopt; }},
        ReadCase{"pasteHotkeyGiven",
                 std::string(R"({"pasteLastTranscriptHotkey":)") + kControlK + "}",
                 [](auto& s) { s.pasteLastTranscriptHotkey = controlK(); }},
        ReadCase{"optionalsAndPrompts",
                 R"({"maxHistoryEntries":50,"outputLanguage":"ja",)"
                 R"("aiEnhanceCategoryPrompts":{"email":"Formal.","unknownCategory":"x"}})",
                 [](auto& s) {
                     s.maxHistoryEntries = 50;
                     s.outputLanguage = "ja";
                     // Category names are not checked against a known list; an unfamiliar one is
                     // kept, as is an unfamiliar uiLanguage tag in the next case.
                     s.aiEnhanceCategoryPrompts = {{"email", "Formal."}, {"unknownCategory", "x"}};
                 }},
        ReadCase{"unknownLanguageTagIsKept", R"({"uiLanguage":"tlh"})",
                 [](auto& s) { s.uiLanguage = "tlh"; }},
        ReadCase{"emptyRuleLists", R"({"wordRemovals":[],"wordRemappings":[]})",
                 [](auto& s) { s.wordRemovals.clear(); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    std::string document;
    // Matched as a substring. Most cases give the path to the bad value, such as
    // wordRemovals[0].pattern, so renaming a key or changing the path format breaks them.
    const char* errorPart;
};

void PrintTo(const FailCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsReadFailure : public ::testing::TestWithParam<FailCase> {};

// One bad value makes the read throw, and the caller gets no partly filled record. An exception of
// another type is not caught here and fails the test too.
TEST_P(SettingsReadFailure, FailsAsAWhole) {
    try {
        DictovaSettings::fromJsonText(GetParam().document);
        // FAIL() records the failure and returns from the test, so the catch below does not
        // swallow it.
        FAIL() << "read succeeded";
    } catch (const JsonError& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().errorPart));
    }
}

// Types are not converted: 1 is no boolean and "0.5" is no number. Names must match in case, so
// "Mute" and the key "V" are unknown. A wrong value is an error and does not fall back to the
// default, unlike an absent one.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsReadFailure,
    ::testing::Values(
        FailCase{"volumeAsString", R"({"soundEffectsVolume":"0.5"})",
                 "soundEffectsVolume: expected a number, got a string"},
        FailCase{"boolAsNumber", R"({"showDockIcon":1})", "showDockIcon: expected a boolean"},
        FailCase{"unknownBehavior", R"({"recordingAudioBehavior":"Mute"})",
                 "recordingAudioBehavior: unknown value"},
        FailCase{"legacyOfWrongType", R"({"pauseMediaOnRecord":"yes"})", "pauseMediaOnRecord"},
        FailCase{"hotkeyWithoutModifiers", R"({"hotkey":{"key":"v"}})", "hotkey.modifiers"},
        FailCase{"hotkeyWithUnknownKey",
                 R"({"pasteLastTranscriptHotkey":{"key":"V","modifiers":{"modifiers":[]}}})",
                 "pasteLastTranscriptHotkey.key"},
        FailCase{"rulesAsObject", R"({"wordRemovals":{}})", "wordRemovals: expected an array"},
        FailCase{
            "ruleWithoutPattern",
            R"({"wordRemovals":[{"id":"6F1C2A4E-93B1-4C39-9D57-0D6A7C0E2B11","isEnabled":true}]})",
            "wordRemovals[0].pattern"},
        FailCase{"fractionalLimit", R"({"maxHistoryEntries":10.5})", "maxHistoryEntries"},
        FailCase{"promptNotAString", R"({"aiEnhanceCategoryPrompts":{"email":5}})",
                 "aiEnhanceCategoryPrompts.email"},
        FailCase{"notAnObject", R"(["soundEffectsEnabled"])", "expected an object"},
        FailCase{"truncated", R"({"soundEffectsEnabled":tr)", "not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsWriting, KeyCounts) {
    const Json full = json::write(everyFieldChanged());
    EXPECT_EQ(full.size(), 38u);

    // Clears six optionals. Five of them vanish from the document and the paste shortcut stays as
    // null, so 38 - 5 = 33 keys remain, 32 of them with a value.
    DictovaSettings none = everyFieldChanged();
    none.outputLanguage.reset();
    none.selectedMicrophoneID.reset();
    none.maxHistoryEntries.reset();
    none.pasteLastTranscriptHotkey.reset();
    none.selectedModelRepo.reset();
    none.systemTranscriptionLocale.reset();
    const Json written = json::write(none);
    std::size_t withValue = 0;
    for (const auto& [key, value] : written.items()) {
        if (!value.is_null()) {
            ++withValue;
        } else {
            EXPECT_EQ(key, "pasteLastTranscriptHotkey") << "only the cleared shortcut is null";
        }
    }
    EXPECT_EQ(withValue, 32u);
    EXPECT_EQ(written.size(), 33u);
    for (const Json* document : {&full, &written}) {
        EXPECT_FALSE(document->contains("pauseMediaOnRecord"));
    }
}

TEST(SettingsWriting, WritingThenReadingGivesAnEqualRecord) {
    // The text is compared with the very record it came from, which keeps the random rule
    // identifiers equal on both sides.
    for (const DictovaSettings& settings : {defaultSettings(), everyFieldChanged()}) {
        const std::string text = settings.toJsonText();
        EXPECT_EQ(DictovaSettings::fromJsonText(text), settings) << text;
    }
}

// Null has to be written here. If the key were left out, the next read would bring back the
// default Option+Shift+V and undo the user's choice.
TEST(SettingsWriting, AClearedPasteShortcutStaysCleared) {
    DictovaSettings settings;
    settings.pasteLastTranscriptHotkey.reset();
    const std::string text = settings.toJsonText();
    EXPECT_THAT(text, HasSubstr(R"("pasteLastTranscriptHotkey":null)"));
    EXPECT_EQ(DictovaSettings::fromJsonText(text).pasteLastTranscriptHotkey, std::nullopt);
}

TEST(SettingsWriting, StoredForms) {
    const std::string text = everyFieldChanged().toJsonText();
    EXPECT_THAT(text, HasSubstr(R"("recordingAudioBehavior":"mute")"));
    // The comma right after 250 rules out a form such as 250.0, which would not match.
    EXPECT_THAT(text, HasSubstr(R"("maxHistoryEntries":250,)"));
    EXPECT_THAT(
        text,
        HasSubstr(
            R"("aiEnhanceCategoryPrompts":{"code":"Keep identifiers.","email":"Be formal."})"));
    EXPECT_THAT(
        text,
        HasSubstr(
            R"("hotkey":{"key":"k","modifiers":{"modifiers":[{"kind":"control","side":"left"}]}})"));
    // Checks for compact output. The search works because no value in this record contains a quote
    // followed by a colon and a space.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("\": ")));
}

// JSON has no notation for NaN or infinity, so writing throws instead of producing text that could
// not be read back.
TEST(SettingsWriting, NonFiniteNumbersCannotBeWritten) {
    DictovaSettings settings;
    settings.notchCapsuleFontSize = std::nan("");
    EXPECT_THROW(settings.toJsonText(), JsonError);
    // Starts from a new record, so that the second throw can come only from the volume and not
    // from the NaN set above.
    settings = DictovaSettings{};
    settings.soundEffectsVolume = -INFINITY;
    EXPECT_THROW(settings.toJsonText(), JsonError);
}

// Two reads that both fall back to the default removals must compare equal. With identifiers
// generated per read, the same document would give a different record each time.
TEST(SettingsReadingRules, DocumentsWithoutRulesShareTheDefaultIdentifiers) {
    const auto first = DictovaSettings::fromJsonText(R"({"soundEffectsEnabled":false})");
    const auto second = DictovaSettings::fromJsonText("{}");
    EXPECT_EQ(first.wordRemovals, second.wordRemovals);
    EXPECT_EQ(first.wordRemovals, defaultWordRemovals());
}

TEST(SettingsEquality, ComparesEveryField) {
    const DictovaSettings base = everyFieldChanged();
    // Each entry alters one field, nested values included. Doubles are compared without tolerance,
    // so a shift of 0.0001 already counts. The third entry needs at least one removal rule in the
    // base record.
    std::vector<std::function<void(DictovaSettings&)>> changes{
        [](auto& s) { s.soundEffectsVolume += 0.0001; },
        [](auto& s) { s.hotkey.key = Key::j; },
        [](auto& s) { s.wordRemovals[0].id = Uuid::random(); },
        [](auto& s) { s.aiEnhanceCategoryPrompts["notes"] = "x"; },
        [](auto& s) { s.maxHistoryEntries.reset(); },
        [](auto& s) { s.notchCapsuleFontSize = 15.0; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A new copy per change, so that an earlier change cannot hide one that equality misses.
        DictovaSettings changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(SettingsRecordingAudioBehavior, RawValues) {
    std::vector<std::string> raws;
    for (auto behavior : allRecordingAudioBehaviors) {
        raws.emplace_back(rawValue(behavior));
        // The type_identity argument names the wanted enum, since the text alone could not tell
        // which type to look up.
        EXPECT_EQ(fromRawValue(std::type_identity<RecordingAudioBehavior>{}, rawValue(behavior)),
                  behavior);
    }
    // Fixes the order of the list as well as the stored names; renaming one would make settings
    // already saved unreadable.
    EXPECT_THAT(raws, ElementsAre("pauseMedia", "mute", "doNothing"));
    EXPECT_EQ(fromRawValue(std::type_identity<RecordingAudioBehavior>{}, "donothing"),
              std::nullopt);
}

}  // namespace
}  // namespace dictova
