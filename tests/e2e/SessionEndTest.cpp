// A logout ends the program, its session bus and its X server within the same moment: SIGTERM
// and the death of both, each two of the three, and all of them with the sound server. Every time
// the program is gone within 3 s (so its instance socket is free for the next start), with its
// settings kept and the dictation made right before the end in the history. Each run has a
// desktop of its own; the first run of each ending dictates. SERIAL: the bound is about the
// program, not about a loaded machine.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/DictationRun.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemporaryFolder.h"

// Last: Xlib's macros clash with other headers.
#include <X11/keysym.h>

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;

TEST(SessionEndTest, TheProgramEndsWithTheDesktopSession) {
    struct Ending {
        const char* name;
        bool signal;
        bool bus;
        bool display;
        bool sound = false;
    };
    const std::vector<Ending> endings{
        {"SIGTERM, bus and display", true, true, true},
        {"SIGTERM and bus", true, true, false},
        {"SIGTERM and display", true, false, true},
        {"bus and display", false, true, true},
        {"SIGTERM, bus, display and sound server", true, true, true, true},
    };
    constexpr int repeats = 4;
    const std::string text = "Written before the logout.";
    std::string timings;
    for (const Ending& ending : endings) {
        timings += std::string(ending.name) + ":";
        for (int repeat = 0; repeat < repeats; ++repeat) {
            SCOPED_TRACE(std::string(ending.name) + ", run " + std::to_string(repeat + 1));
            const bool dictating = repeat == 0;
            DictationRun desktop;
            ASSERT_EQ(desktop.failure(), std::nullopt);
            DictovaSession& session = desktop.session();
            LoopbackHttpServer vendor;
            vendor.route("POST", "/v1/audio/transcriptions",
                         ScriptedResponse{.status = 200,
                                          .body = R"({"text":")" + text + R"("})",
                                          .contentType = "application/json"});
            ASSERT_TRUE(desktop.storeApiKey("dictova_openai_key", "sk-e2e-secret"));
            desktop.writeOpenAICloudSettings([](DictovaSettings& s) { s.uiLanguage = "ja"; });
            const std::string settings = readFile(session.dataFolder() / "dictova_settings.json");
            ASSERT_EQ(desktop.start({{"DICTOVA_OPENAI_BASE_URL", vendor.baseURL()}}, dictating),
                      "");
            const int program = session.pid();
            if (dictating) {
                desktop.dictate({XK_Alt_L}, DictationRun::phraseSpeech(3));
                ASSERT_TRUE(desktop.probe().waitForText(text, 30s));
            }

            const auto began = std::chrono::steady_clock::now();
            if (ending.signal) {
                ::kill(program, SIGTERM);
            }
            if (ending.bus) {
                session.bus().stop();
            }
            if (ending.display) {
                session.xvfb().stop();
            }
            if (ending.sound) {
                session.pulse().kill();
            }
            const auto status = session.waitForExit(10s);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - began)
                                  .count();
            timings += " " + std::to_string(took);
            EXPECT_TRUE(status.has_value()) << "still running 10 s after the end";
            EXPECT_LT(took, 3000) << "milliseconds from the end to the exit";
            EXPECT_LT(status.value_or(128), 128) << "ended by a signal";
            EXPECT_EQ(readFile(session.dataFolder() / "dictova_settings.json"), settings);
            EXPECT_EQ(session.log().find("Quitting did not finish"), std::string::npos)
                << "ended by the bound on quitting, not by its clean-up";
            if (dictating) {
                const auto history = desktop.history().history;
                EXPECT_EQ(history.size(), 1u);
                EXPECT_EQ(history.empty() ? "" : history.front().text, text);
            }
            if (::testing::Test::HasFailure()) {
                std::cerr << "--- program log ---\n" << session.log() << "\n";
                FAIL() << "milliseconds to the exit so far: " << timings;
            }
        }
        timings += "; ";
    }
    std::cout << "milliseconds from the end to the exit: " << timings << "\n";
}

}  // namespace
}  // namespace dictova::testing
