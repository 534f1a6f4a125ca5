/*
 * Checks that the whisper and llama libraries are both loaded in this process and that three
 * engines built on them can work at the same time. The engines are loaded one after another, then
 * each runs on a thread of its own, and the results are checked as they are collected.
 */
#include <link.h>

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "engines/EngineTestSupport.h"
#include "engines/llm/LlmEngine.h"
#include "engines/qwen3/Qwen3Engine.h"
#include "engines/whisper/WhisperEngine.h"

namespace dictova {
namespace {

std::set<std::string> loadedLibraries() {
    std::set<std::string> names;
    // dl_iterate_phdr takes a plain function pointer, so the lambda captures nothing and receives
    // the set through data. Returning 0 continues with the next loaded object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            // Keeps the part after the last slash. Without a slash, npos + 1 wraps to 0 and the
            // whole name stays.
            static_cast<std::set<std::string>*>(data)->insert(
                path.substr(path.find_last_of('/') + 1));
            return 0;
        },
        &names);
    return names;
}

// Each library carries its own ggml; both run side by side in one process.
TEST(EngineLibraries, BothWorkInOneProcessAtOnce) {
    const auto libraries = loadedLibraries();
    EXPECT_TRUE(libraries.count("libdictova-whisper.so"));
    EXPECT_TRUE(libraries.count("libdictova-llama.so"));

    WhisperEngine whisper(test::modelFile("whisper-test.bin"));
    LlmEngine llm;
    llm.load(test::modelFile("llama-test.gguf"), test::oneThread<LlmLoadOptions>());
    Qwen3Engine qwen3(test::modelFile("qwen3-test.gguf"), test::modelFile("qwen3-test-mmproj.gguf"),
                      test::oneThread<Qwen3LoadOptions>());
    const auto speech = test::readWav(test::speechFile("2.wav"));

    WhisperDecodingOptions options;
    options.threads = 1;
    options.temperatureIncrement = 0;
    // std::launch::async makes the runs overlap; the default policy could put each off until its
    // get.
    auto heard =
        std::async(std::launch::async, [&] { return whisper.transcribe(speech, options); });
    auto answered = std::async(std::launch::async, [&] {
        const auto prompt = llm.applyChatTemplate({{"system", "s"}, {"user", "u"}});
        return llm.detokenize(llm.generate(llm.tokenize(*prompt, true)));
    });
    auto qwen = std::async(std::launch::async, [&] { return qwen3.transcribe(speech); });
    EXPECT_FALSE(heard.get().segments.empty());
    EXPECT_EQ(answered.get(), "dictova");
    EXPECT_EQ(qwen.get(), "dictova");
}

}  // namespace
}  // namespace dictova
