// What happens to a transcript between the engine and the finish: the force-quit command,
// the word rules and the Chinese conversion, and the AI enhancement roads.
#include <chrono>
#include <fstream>
#include <future>

#include "core/catalog/LocalLLMModelInfo.h"
#include "features/transcription/DictationFixture.h"
#include "features/transcription/DictationText.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;

// Case, accents, punctuation and runs of spaces make no difference, and a trailing "now" is
// accepted. Another extra word is not: "force quit dictova please" stays ordinary text, so a
// sentence that merely starts with the command is typed rather than ending the app.
TEST(PostProcessingText, ForceQuitPhrasesIgnoreCaseAccentsAndPunctuation) {
    const std::pair<const char*, bool> rows[] = {
        {"Force quit, Dictova!", true},
        {"FORCE QUIT DICTOVA NOW.", true},
        {"force-quit dictová", true},
        {"  Force   Quit Dictova  now ", true},
        {"force quit dictova please", false},
        {"quit dictova", false},
        {"", false},
    };
    for (const auto& [text, quits] : rows) {
        EXPECT_EQ(DictationText::isForceQuitCommand(text), quits) << text;
    }
    // Punctuation turns into a space instead of vanishing, and runs of spaces shrink to one.
    // "Très-bien" therefore becomes "tres bien", not "tresbien", and "va? T" leaves a single
    // space. Digits survive.
    EXPECT_EQ(DictationText::normalizedVoiceCommand("Ça va? Très-bien 42"), "ca va tres bien 42");
}

// The mode picks which setting decides. Local and cloud look at outputLanguage; system looks at
// the locale and ignores outputLanguage, which is why "ja" still converts there. With nothing set,
// these three modes convert, while an unknown mode does not.
TEST(PostProcessingText, TraditionalConversionDecision) {
    struct Row {
        std::string mode;
        std::optional<std::string> language;
        std::optional<std::string> locale;
        bool converts;
    };
    // For cloud, an empty language and "auto" count as no choice and convert. A named language
    // converts when it is a traditional Chinese one, zh-TW or zh-Hant.
    const Row rows[] = {
        {"local", std::nullopt, std::nullopt, true},   {"local", "zh-Hans", std::nullopt, false},
        {"local", "zh-Hant", std::nullopt, true},      {"local", "ja", std::nullopt, false},
        {"cloud", std::nullopt, std::nullopt, true},   {"cloud", "", std::nullopt, true},
        {"cloud", "auto", std::nullopt, true},         {"cloud", "zh-Hans", std::nullopt, false},
        {"cloud", "zh-TW", std::nullopt, true},        {"cloud", "zh-Hant", std::nullopt, true},
        {"cloud", "ja", std::nullopt, false},          {"system", "ja", std::nullopt, true},
        {"system", std::nullopt, "zh-Hans-CN", false}, {"system", std::nullopt, "zh-TW", true},
        {"system", std::nullopt, "en-US", false},      {"other", std::nullopt, std::nullopt, false},
    };
    for (const auto& row : rows) {
        DictovaSettings settings;
        settings.transcriptionMode = row.mode;
        settings.outputLanguage = row.language;
        settings.systemTranscriptionLocale = row.locale;
        EXPECT_EQ(DictationText::shouldConvertToTraditionalChinese(settings), row.converts)
            << row.mode << " " << row.language.value_or("-") << " " << row.locale.value_or("-");
    }
}

class PostProcessing : public DictationTest {};

TEST_F(PostProcessing, ForceQuitEndsTheAppWithoutHistoryEvenInTheScratchpad) {
    // Scratchpad focus makes the word rules step aside, as the next test shows. Setting it here
    // proves that the quit command is still recognised under that focus.
    isRemappingScratchpadFocused().set(true);
    makeStore(transcribingState());
    store->send(Feature::TranscriptionResult{"Force quit, Dictova!", finishRecording()},
                [](State& s) {
                    s.isTranscribing = false;
                    s.dictationMode.reset();
                });
    store->finish();
    // The whole call list is compared, so a paste or a sound next to the termination would fail
    // the test too.
    EXPECT_EQ(calls.all(), std::vector<std::string>{"app.terminate"});
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
    EXPECT_TRUE(transcriptionHistory().get().history.empty());
}

TEST_F(PostProcessing, RulesAndConversionApplyInOrderWithTheirCounts) {
    struct Row {
        const char* name;
        bool removalsOn;
        std::string language;
        bool scratchpad;
        std::string input;
        std::string output;
        std::vector<std::string> logLines;
    };
    // In the last row ESC, BEL, CR and the two-byte UTF-8 control U+009B go, while newline and tab
    // stay. Printable remains of an escape sequence are kept: ESC followed by "[31m" leaves
    // "[31m". The scratchpad is focused in that row, so this cleaning does not depend on the word
    // rules running.
    const Row rows[] = {
        {"removals, remapping and conversion",
         true,
         "",
         false,
         "um 你好 gonna",
         "你好 going to",
         {"Applied 5 word removal(s)", "Applied 2 word remapping(s)"}},
        {"removals off, remappings still apply",
         false,
         "",
         false,
         "um gonna",
         "um going to",
         {"Applied 2 word remapping(s)"}},
        {"conversion", false, "", false, "汉字", "漢字", {"Applied S→T Chinese conversion"}},
        {"Japanese output keeps its kanji", false, "ja", false, "汉字", "汉字", {}},
        {"scratchpad focus skips every rule",
         true,
         "",
         true,
         "um 汉字 gonna",
         "um 汉字 gonna",
         {"Scratchpad focused; skipping word modifications"}},
        {"blanks are not empty", false, "", false, "   ", "   ", {}},
        {"control characters never reach the window",
         true,
         "",
         true,
         "Hi\x1b[31m there\x07\r\nnext\ttab\xc2\x9b",
         "Hi[31m there\nnext\ttab",
         {}},
    };
    int id = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // push_back keeps the removals already in the settings, and one of those takes out "um",
        // since the rule added here matches nothing in the inputs. The expected count of 5 is the
        // four existing rules plus this one.
        setSettings([&](DictovaSettings& s) {
            s.wordRemovalsEnabled = row.removalsOn;
            WordRemoval disabled;
            disabled.pattern = "never";
            disabled.isEnabled = true;
            s.wordRemovals.push_back(disabled);  // enabled, never matches, still counted
            // Assigned, not appended, so the list holds exactly these two. The log says 2 although
            // just the "gonna" rule finds anything: the number counts rules in the list, not
            // replacements made.
            s.wordRemappings = {WordRemapping{Uuid{}, true, "gonna", "going to"},
                                WordRemapping{Uuid{}, false, "x", "y"}};
            // An empty language in the table stands for no language set, so it is stored as
            // nullopt and not as an empty string.
            s.outputLanguage =
                row.language.empty() ? std::nullopt : std::optional<std::string>(row.language);
        });
        isRemappingScratchpadFocused().set(row.scratchpad);
        // Cleared for each row, or a line logged by an earlier row could satisfy this row's check.
        logs.clear();
        makeStore(transcribingState());
        store->send(Feature::TranscriptionResult{row.input, finishRecording()},
                    finishedWith(row.output, 0));
        clearText();
        store->finish();
        EXPECT_EQ(pasted(), std::vector<std::string>{row.output});
        for (const auto& line : row.logLines) {
            EXPECT_TRUE(logs.contains(line)) << line;
        }
        store.reset();
        calls.clear();
        resetSharedValuesForTesting();
        ++id;
    }
}

// Text can be empty from the start or become empty through the rules. The pattern "um+" works as a
// regular expression: taken literally it would not match "um", and the second pass would paste it.
TEST_F(PostProcessing, EmptyTextDeletesTheRecordingAndInsertsNothing) {
    setSettings([](DictovaSettings& s) {
        s.wordRemovalsEnabled = true;
        s.wordRemovals = {WordRemoval{Uuid{}, true, "um+"}};
    });
    for (const std::string text : {"", "um"}) {
        makeStore(transcribingState());
        store->send(Feature::TranscriptionResult{text, finishRecording()}, [](State& s) {
            s.isTranscribing = false;
            s.dictationMode.reset();
        });
        store->finish();
        EXPECT_TRUE(calls.all().empty()) << text;
        EXPECT_FALSE(std::filesystem::exists(recordingFile)) << text;
        store.reset();
    }
}

// MARK: enhancement

class Enhancement : public DictationTest {
  protected:
    // Each temporary stream closes at the end of its statement, so the files are complete on disk
    // before the test goes on. The tests choose among them by name.
    void writeModelFiles(const std::string& model, std::initializer_list<const char*> names) {
        const auto folder = LocalLLMModelInfo::modelsDirectory() / model;
        std::filesystem::create_directories(folder);
        for (const char* name : names) {
            std::ofstream(folder / name) << "gguf";
        }
    }

    struct Road {
        const char* name;
        std::string provider;
        std::string localModel;
        // Compared in exact order with the recorded AI, model and keychain calls, so an empty list
        // means that none of these was touched.
        std::vector<std::string> enhanceCalls;
        bool completes;  // enhancementCompleted, else enhancementFailed
        std::string pastedText;
        std::optional<std::string> aiVendor;
        std::optional<std::string> aiModel;
    };

    // Runs one dictation through enhancement: the transcript arrives, the state waits with
    // isEnhancing set, then the answer or the failure finishes it. Vendor and model are expected
    // in the history on both roads; wasEnhanced tells them apart.
    void drive(const Road& road) {
        SCOPED_TRACE(road.name);
        transcriptionHistory().set({});
        setSettings([&](DictovaSettings& s) {
            s.aiEnhanceEnabled = true;
            s.aiEnhanceProvider = road.provider;
            s.aiEnhanceModel = "chat-model";
            s.aiEnhanceLocalModelId = road.localModel;
            s.aiEnhanceCategoryPrompts = {{"code", "Write tidy notes."}};
        });
        State state = transcribingState();
        state.sourceAppBundleID = "org.gnome.TextEditor";  // an editor counts as code
        TranscriptionMeta meta;
        // The pipeline started three seconds before the fixture's current time, which is where the
        // 3 in the expected EnhancementFailed comes from.
        meta.pipelineStartTime = now.adding(-3);
        state.transcriptionMeta = meta;
        makeStore(state);
        const auto url = finishRecording();
        std::string prompt;
        store->send(Feature::TranscriptionResult{"raw words", url}, [&](State& s) {
            s.isTranscribing = false;
            s.isEnhancing = true;
            s.lastTranscriptionText = "raw words";
            s.recordingURL = url;
            auto& m = *s.transcriptionMeta;
            m.rawAsrText = "raw words";
            m.aiVendor = road.aiVendor;
            m.aiModel = road.aiModel;
            m.aiContext = "code";
            // The prompt as built, checked for the category's own text below.
            prompt = store->state().transcriptionMeta->aiPrompt.value_or("");
            m.aiPrompt = prompt;
            m.aiStartTime = now;
        });
        // The expected prompt was copied from the actual state, so that comparison cannot fail on
        // its wording. This check carries the weight: the text set for the "code" category must
        // have reached the prompt, and an empty prompt fails here.
        EXPECT_NE(prompt.find("Write tidy notes."), std::string::npos) << prompt;
        if (road.completes) {
            store->receive<Feature::EnhancementCompleted>(finishedWith(road.pastedText));
        } else {
            store->receive(Feature::EnhancementFailed{"raw words", 3, url},
                           finishedWith(road.pastedText));
        }
        clearText();
        store->finish();
        EXPECT_EQ(calls.only({"ai.", "apple.", "llm.", "keychain."}), road.enhanceCalls);
        EXPECT_EQ(pasted(), std::vector<std::string>{road.pastedText});
        const auto history = transcriptionHistory().get().history;
        // ASSERT leaves drive at once, so history[0] is not read from an empty list.
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].wasEnhanced, road.completes);
        EXPECT_EQ(history[0].aiVendor, road.aiVendor);
        EXPECT_EQ(history[0].aiModel, road.aiModel);
        EXPECT_EQ(history[0].aiContext, "code");
        EXPECT_EQ(history[0].rawAsrText, "raw words");
        if (road.completes) {
            // The fixture's time does not move between the start of the enhancement and its
            // answer, so the duration is exactly zero.
            EXPECT_EQ(history[0].aiProcessingTime, 0.0);
        }
    }
};

// An empty stored key counts as no key: it is read from the keychain, but no request follows and
// the raw words are pasted.
TEST_F(Enhancement, CloudProvidersUseTheirKeysAndFallBackWithout) {
    keys["dictova_openai_key"] = "sk";
    keys["dictova_gemini_key"] = "";
    const Road roads[] = {
        {"OpenAI with a key",
         "openai",
         "",
         {"keychain.get(dictova_openai_key)", "ai.enhance(openai,sk,chat-model,raw words)"},
         true,
         "Enhanced.",
         "OpenAI",
         "chat-model"},
        {"Gemini with an empty key",
         "gemini",
         "",
         {"keychain.get(dictova_gemini_key)"},
         false,
         "raw words",
         "Google Gemini",
         "chat-model"},
    };
    for (const auto& road : roads) {
        drive(road);
        // The next road compares its call list exactly, so a keychain read left over from this one
        // would make it fail.
        store.reset();
        calls.clear();
        resetSharedValuesForTesting();
    }
}

// The model is recorded as an empty string, neither nullopt nor the "chat-model" that drive puts
// in the settings. No keychain read is expected.
TEST_F(Enhancement, TheSystemModelHasNoModelName) {
    drive({"system model",
           "appleIntelligence",
           "",
           {"apple.enhance(raw words)"},
           true,
           "Enhanced.",
           "Apple Intelligence",
           ""});
}

TEST_F(Enhancement, TheLocalModelLoadsTheFirstGgufAndSwitchesModels) {
    // "b.gguf" is written first, yet "a.gguf" is the one loaded: the choice goes by name, not by
    // creation order, and "notes.txt" is passed over.
    writeModelFiles("qwen", {"b.gguf", "a.gguf", "notes.txt"});
    // A different model already in memory is what makes the unload before the load necessary.
    loadedModel = "/elsewhere/other.gguf";
    drive({"local model switch",
           "local",
           "qwen",
           {"llm.unload", "llm.load(a.gguf)", "llm.enhance(<input>raw words</input>)"},
           true,
           "Enhanced.",
           "Local",
           "qwen"});
}

// Both roads fail before the model runtime is called. The extension match is case-sensitive, so a
// folder holding just "model.GGUF" counts as having no model.
TEST_F(Enhancement, LocalFallbacksGiveTheRawText) {
    writeModelFiles("upper", {"model.GGUF"});
    const Road roads[] = {
        {"no model chosen", "local", "", {}, false, "raw words", "Local", ""},
        {"only an upper-case extension",
         "local",
         "upper",
         {},
         false,
         "raw words",
         "Local",
         "upper"},
    };
    for (const auto& road : roads) {
        drive(road);
        store.reset();
        calls.clear();
        resetSharedValuesForTesting();
    }
}

// An empty answer is a completion, not a failure: the raw words are pasted, but the history still
// marks the entry as enhanced.
TEST_F(Enhancement, AnEmptyAnswerFinishesWithTheRawTextAsEnhanced) {
    enhancedText = "";
    drive({"empty answer",
           "appleIntelligence",
           "",
           {"apple.enhance(raw words)"},
           true,
           "raw words",
           "Apple Intelligence",
           ""});
}

TEST_F(Enhancement, ControlCharactersInTheAnswerAreDroppedBeforeItIsTyped) {
    // The first literal is split after \x07 because a hex escape takes all hex digits that follow,
    // and the "E" of "Enhanced" would be read as one of them.
    const std::pair<std::string, std::string> answers[] = {
        {"\x1b]0;title\x07" "Enhanced.\x1b[2J", "]0;titleEnhanced.[2J"},
        {"\x1b\x07\x7f", "raw words"},  // nothing left: the raw text stands
    };
    for (const auto& [answer, typed] : answers) {
        enhancedText = answer;
        drive({"answer with control characters",
               "appleIntelligence",
               "",
               {"apple.enhance(raw words)"},
               true,
               typed,
               "Apple Intelligence",
               ""});
        store.reset();
        calls.clear();
        resetSharedValuesForTesting();
    }
}

// No enhancing state comes in between: the transcript itself finishes the dictation, with no
// further action to receive.
TEST_F(Enhancement, AnUnknownProviderFinishesAtOnce) {
    setSettings([](DictovaSettings& s) {
        s.aiEnhanceEnabled = true;
        s.aiEnhanceProvider = "someone";
    });
    makeStore(transcribingState());
    store->send(Feature::TranscriptionResult{"words", finishRecording()}, finishedWith("words"));
    clearText();
    store->finish();
    EXPECT_EQ(pasted(), std::vector<std::string>{"words"});
}

TEST_F(Enhancement, ACancelDropsTheAnswerAndTheRecording) {
    keys["dictova_openai_key"] = "sk";
    setSettings([](DictovaSettings& s) {
        s.aiEnhanceEnabled = true;
        s.aiEnhanceProvider = "openai";
    });
    std::promise<void> release;
    // A shared_future can be copied, so the closure keeps its own handle on the signal when the
    // client is copied.
    std::shared_future<void> released = release.get_future().share();
    makeStore(transcribingState(), [&](Dependencies& d) {
        AIEnhanceClient slow;
        // The answer comes only after the dictation was cancelled.
        slow.enhance = [released](const std::string&, AIProvider, const std::string&,
                                  const std::optional<std::string>&, const std::string&,
                                  std::stop_token) {
            released.wait();
            return std::string("late");
        };
        d.set(slow);
    });
    const auto url = finishRecording();
    store->send(Feature::TranscriptionResult{"words", url}, [&](State& s) {
        s.isTranscribing = false;
        s.isEnhancing = true;
        s.lastTranscriptionText = "words";
        s.recordingURL = url;
    });
    store->send(Feature::Cancel{}, [](State& s) {
        s.isEnhancing = false;
        s.lastTranscriptionText.reset();
        s.dictationMode.reset();
        s.recordingURL.reset();
    });
    // Released after Cancel has been handled. Any earlier, the answer could arrive first and
    // finish the dictation normally.
    release.set_value();
    store->finish();
    // Neither the late answer nor the raw "words" may be typed: a cancel does not fall back to the
    // transcript as a failed enhancement does.
    EXPECT_TRUE(pasted().empty());
    EXPECT_TRUE(calls.contains("sound.cancel"));
    EXPECT_FALSE(std::filesystem::exists(recordingFile));
}

}  // namespace
}  // namespace dictova::testing
