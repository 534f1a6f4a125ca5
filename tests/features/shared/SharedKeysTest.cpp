/*
 * Exercises the settings, history and usage documents together with their JSON files, inside a
 * private test home. Files a test plants are written before the first declaration, because that is
 * when a document is read from disk. A change made under withLock is visible at once to other
 * declarations of the same value, but the tests flush before they look at the file. Dropping the
 * shared values then forces the next declaration to read the disk again, so what it returns is
 * what was really stored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "arch/MainExecutor.h"
#include "core/log/LogCapture.h"
#include "features/shared/SharedKeys.h"
#include "support/TestHome.h"

namespace dictova {
namespace {

namespace fs = std::filesystem;
using testing::TestHome;

class SharedDocuments : public ::testing::Test {
  protected:
    // The shared values live outside the fixture, so without this reset the next test would start
    // from this one's values. A destructor body runs before the members go, so the home and the
    // executor still exist here.
    ~SharedDocuments() override { resetSharedValuesForTesting(); }

    // What a new launch sees: every value is declared afresh from the files.
    void restart() { resetSharedValuesForTesting(); }

    std::vector<std::string> namesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator visits entries in an unspecified order, while ElementsAre compares by
        // position.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are built from top to bottom and destroyed in reverse: main_ must exist before
    // mainScope_ takes it, and the home outlasts both.
    TestHome home;
    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor mainScope_{main_};
};

TEST_F(SharedDocuments, AFirstRunStartsFromTheDefaults) {
    EXPECT_EQ(dictovaSettings().get(), defaultDictovaSettings());
    EXPECT_EQ(transcriptionHistory().get(), TranscriptionHistory{});
    EXPECT_EQ(usageStats().get(), defaultUsageStats);
    EXPECT_FALSE(fs::exists(home.appFolder() / "dictova_settings.json"));
}

TEST_F(SharedDocuments, EveryDeclarationSharesOneValueAndItsFile) {
    // Two separate handles: the change goes in through one and is read through the other, before
    // anything is flushed.
    auto inSettingsScreen = dictovaSettings();
    auto inRecorder = dictovaSettings();
    inSettingsScreen.withLock([](DictovaSettings& s) { s.soundEffectsVolume = 0.1; });
    EXPECT_EQ(inRecorder.get().soundEffectsVolume, 0.1);

    usageStats().withLock([](UsageStats& s) { s.addDictation(12, 3.5, Date{10}); });
    flushSharedWrites();
    EXPECT_EQ(
        DictovaSettings::fromJsonText(TestHome::read(home.appFolder() / "dictova_settings.json"))
            .soundEffectsVolume,
        0.1);
    // The whole text is compared, so key order and number format count too: the one dictation
    // gives a count of 12 and a session count of 1, while Date{10} is written as 10.0.
    EXPECT_EQ(TestHome::read(home.appFolder() / "usage_stats.json"),
              R"({"totalDurationSeconds":3.5,"totalCharacterCount":12,"sessionCount":1,)"
              R"("lastUpdated":10.0})");

    restart();
    EXPECT_EQ(dictovaSettings().get().soundEffectsVolume, 0.1);
    EXPECT_EQ(usageStats().get().sessionCount, 1);
}

TEST_F(SharedDocuments, ADocumentLeftInDocumentsIsCopiedAtDeclaration) {
    // Has to be in place before the first declaration below, since the copy is made then.
    TestHome::write(home.documents() / "dictova_settings.json", R"({"uiLanguage":"en"})");
    EXPECT_EQ(dictovaSettings().get().uiLanguage, "en");
    EXPECT_EQ(transcriptionHistory().get(), TranscriptionHistory{});
    EXPECT_TRUE(fs::exists(home.appFolder() / "dictova_settings.json"));
    EXPECT_FALSE(fs::exists(home.appFolder() / "transcription_history.json"));

    // From here the two copies differ, ja in the application folder and en in Documents, so the
    // value after the restart tells which file was read.
    dictovaSettings().withLock([](DictovaSettings& s) { s.uiLanguage = "ja"; });
    flushSharedWrites();
    restart();
    EXPECT_EQ(dictovaSettings().get().uiLanguage, "ja") << "the Documents copy is not read again";
    EXPECT_EQ(TestHome::read(home.documents() / "dictova_settings.json"), R"({"uiLanguage":"en"})");
}

TEST_F(SharedDocuments, WithoutAnApplicationFolderTheDocumentsLiveInDocuments) {
    fs::create_directories(home.dataHome());
    // A regular file at the folder's own path keeps the folder from being created, which forces
    // the fallback to Documents.
    TestHome::write(home.appFolder(), "a file in the way");
    TestHome::write(home.documents() / "transcription_history.json", R"({"history":[]})");

    usageStats().withLock([](UsageStats& s) { s.addDictation(1, 1, Date{1}); });
    dictovaSettings().withLock([](DictovaSettings& s) { s.showDockIcon = false; });
    flushSharedWrites();

    EXPECT_THAT(namesIn(home.documents()),
                ::testing::ElementsAre("dictova_settings.json", "transcription_history.json",
                                       "usage_stats.json"));
    restart();
    EXPECT_FALSE(dictovaSettings().get().showDockIcon);
}

TEST_F(SharedDocuments, AnUnreadableDocumentIsKeptAndTheDefaultsStand) {
    // Well-formed JSON whose duration is text, so parsing succeeds and decoding the entry is what
    // fails.
    const std::string broken =
        R"({"history":[{"id":"6F1C2A4E-93B1-4C39-9D57-0D6A7C0E2B11","timestamp":1,"text":"t",)"
        R"("audioPath":"file:///a.wav","duration":"long"}]})";
    TestHome::write(home.appFolder() / "transcription_history.json", broken);

    EXPECT_EQ(transcriptionHistory().get(), TranscriptionHistory{});

    bool keptAside = false;
    // The test fixes just the start of the kept file's name, so it searches by prefix and then
    // compares the content with the original text.
    for (const auto& name : namesIn(home.appFolder())) {
        if (name.starts_with("transcription_history.unreadable-")) {
            keptAside = true;
            EXPECT_EQ(TestHome::read(home.appFolder() / name), broken);
        }
    }
    EXPECT_TRUE(keptAside);
}

TEST_F(SharedDocuments, EmptyFilesReadAsTheDefaults) {
    for (const char* name :
         {"dictova_settings.json", "transcription_history.json", "usage_stats.json"}) {
        // Zero bytes are not valid JSON, yet such a file must give the defaults.
        TestHome::write(home.appFolder() / name, "");
    }
    EXPECT_EQ(dictovaSettings().get(), defaultDictovaSettings());
    EXPECT_EQ(transcriptionHistory().get(), TranscriptionHistory{});
    EXPECT_EQ(usageStats().get(), defaultUsageStats);
}

TEST_F(SharedDocuments, AClearedPasteShortcutSurvivesARestart) {
    dictovaSettings().withLock([](DictovaSettings& s) { s.pasteLastTranscriptHotkey.reset(); });
    flushSharedWrites();
    restart();
    // The cleared state itself has to come back from the file, whatever the defaults hold for this
    // shortcut.
    EXPECT_EQ(dictovaSettings().get().pasteLastTranscriptHotkey, std::nullopt);
}

TEST_F(SharedDocuments, ANumberJsonCannotHoldLeavesTheFileAsItWas) {
    dictovaSettings().withLock([](DictovaSettings& s) { s.notchCapsuleFontSize = 20; });
    flushSharedWrites();
    const std::string before = TestHome::read(home.appFolder() / "dictova_settings.json");

    // JSON has no way to write NaN. Comparing the complete text with the earlier copy would also
    // reveal a file that was emptied or half written.
    dictovaSettings().withLock([](DictovaSettings& s) { s.notchCapsuleFontSize = std::nan(""); });
    flushSharedWrites();
    EXPECT_EQ(TestHome::read(home.appFolder() / "dictova_settings.json"), before);
}

// A history entry whose recording is named by a relative path cannot be written: the others
// still reach the file at every save, and the log hears of the bad one once.
TEST_F(SharedDocuments, AHistoryEntryThatCannotBeWrittenCostsTheOthersNothing) {
    LogCapture logs(LogCapture::Output::silenced);
    auto entry = [&](const std::string& text, const fs::path& audio) {
        Transcript t;
        t.id = Uuid::random();
        t.text = text;
        t.audioPath = audio;
        return t;
    };
    const Transcript bad = entry("refused", "tmp/dictova-Ab12Cd/dictova-recording-1.wav");
    // The refused entry sits between two good ones, so leaving it out must keep the neighbours on
    // both sides and their order.
    transcriptionHistory().set(TranscriptionHistory{
        {entry("second", home.root() / "2.wav"), bad, entry("first", home.root() / "1.wav")}});
    EXPECT_THAT(flushSharedWrites(), ::testing::IsEmpty());
    transcriptionHistory().withLock([&](TranscriptionHistory& value) {
        value.addNewest(entry("third", home.root() / "3.wav"));
    });
    // This second save meets the refused entry again, yet the log count below must still be one.
    EXPECT_THAT(flushSharedWrites(), ::testing::IsEmpty());

    std::vector<std::string> written;
    for (const Transcript& t :
         historyFileCodec()
             .decode(TestHome::read(home.appFolder() / "transcription_history.json"))
             .history) {
        written.push_back(t.text);
    }
    // addNewest puts its entry in front, so the file holds three texts, newest first, while memory
    // holds four entries.
    EXPECT_EQ(written, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(logs.count("Left a history entry out of transcription_history.json"), 1u)
        << ::testing::PrintToString(logs.lines());
    EXPECT_FALSE(logs.contains("Could not encode"));
    EXPECT_EQ(transcriptionHistory().get().history.size(), 4u) << "the entry stays in memory";
}

TEST_F(SharedDocuments, InMemoryValuesStartFromTheirDefaults) {
    EXPECT_EQ(modelBootstrapState().get(), defaultModelBootstrapState);
    EXPECT_EQ(hotkeyPermissionState().get(), HotkeyPermissionState{});
    for (auto declare : {isSettingHotKey, isSettingPasteLastTranscriptHotkey,
                         isRemappingScratchpadFocused, isCloudApiKeySet}) {
        EXPECT_FALSE(declare().get());
    }
    modelBootstrapState().withLock([](ModelBootstrapState& s) { s.isModelReady = false; });
    isCloudApiKeySet().set(true);
    EXPECT_FALSE(modelBootstrapState().get().isModelReady);
    EXPECT_TRUE(isCloudApiKeySet().get());
    EXPECT_FALSE(isSettingHotKey().get()) << "each flag has its own key";
    EXPECT_EQ(modelBootstrapState().key(), "modelBootstrapState");
}

}  // namespace
}  // namespace dictova
