/*
 * Hands broken model files and odd sample arrays to the speech and language engines and expects an
 * EngineError of a fitting kind, or acceptable text, in return. Both tests run a table of rows
 * through a map from an engine's name to a lambda that hides how that engine is loaded or called.
 * Failures inside a row are non-fatal and carry the row's name through SCOPED_TRACE, so one run
 * reports every bad row. An exception that is not an EngineError is not caught here and ends the
 * test with the later rows unrun.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engines/EngineTestSupport.h"
#include "engines/llm/LlmEngine.h"
#include "engines/parakeet/ParakeetEngine.h"
#include "engines/qwen3/Qwen3Engine.h"
#include "engines/whisper/WhisperEngine.h"

namespace dictova {
namespace {

using Kind = EngineError::Kind;

std::uintmax_t sizeOf(const std::string& model) {
    return std::filesystem::file_size(test::modelFile(model));
}

// Loading each engine from a path; what comes back is an EngineError or nothing.
const std::map<std::string, std::function<void(const std::filesystem::path&)>>& loaders() {
    // Each lambda builds a temporary engine that is destroyed at the end of its statement, so only
    // the outcome of loading counts and no engine lives on into the next row.
    static const std::map<std::string, std::function<void(const std::filesystem::path&)>> table{
        {"whisper", [](const auto& p) { WhisperEngine{p}; }},
        {"parakeet", [](const auto& p) { ParakeetEngine{p}; }},
        {"llm", [](const auto& p) { LlmEngine().load(p, test::oneThread<LlmLoadOptions>()); }},
        {"qwen3",
         [](const auto& p) {
             // The projector is a good file, which leaves p as the only possible cause of an
             // error; the next entry swaps the roles.
             Qwen3Engine(p, test::modelFile("qwen3-test-mmproj.gguf"),
                         test::oneThread<Qwen3LoadOptions>());
         }},
        {"qwen3-projector",
         [](const auto& p) {
             Qwen3Engine(test::modelFile("qwen3-test.gguf"), p,
                         test::oneThread<Qwen3LoadOptions>());
         }},
    };
    return table;
}

// One row: `engine` must be a key of loaders(), `file` makes the path when the row runs, and any
// kind in `acceptable` passes.
struct BadModel {
    std::string engine;
    std::string what;
    std::function<std::filesystem::path()> file;
    std::vector<Kind> acceptable;
};

TEST(BadInput, ModelFilesGiveAClearError) {
    // The inner lambda copies `model` because it runs after this call has returned, when a
    // reference would dangle. No copy is written until the row calls it.
    const auto half = [](const std::string& model) {
        return [model] { return test::truncatedCopy(test::modelFile(model), sizeOf(model) / 2); };
    };
    // Three bytes short, the file keeps its header and nearly all its weights, so a loader that
    // checks only the beginning would accept it.
    const auto allButLast = [](const std::string& model) {
        return [model] { return test::truncatedCopy(test::modelFile(model), sizeOf(model) - 3); };
    };
    const auto header = [](const std::string& model, std::uintmax_t bytes) {
        return [model, bytes] { return test::truncatedCopy(test::modelFile(model), bytes); };
    };
    const auto missing = [] { return std::filesystem::path("/nonexistent/model.bin"); };
    const auto text = [] {
        return test::fileWithContent("notes.bin",
                                     "these are not the weights you are looking for\n");
    };
    // A path that exists but is not a regular file, which whisper must tell apart from a missing
    // one.
    const auto folder = [] { return std::filesystem::temp_directory_path(); };
    const auto other = [](const std::string& model) {
        return [model] { return test::modelFile(model); };
    };

    // The kinds differ by engine: a missing file is modelNotFound for whisper, parakeet and both
    // qwen3 loaders, but modelLoadFailed for llm.
    const std::vector<BadModel> cases{
        {"whisper", "missing", missing, {Kind::modelNotFound}},
        {"whisper", "a folder", folder, {Kind::modelInvalid}},
        {"whisper", "text", text, {Kind::modelInvalid}},
        {"whisper", "a GGUF model", other("llama-test.gguf"), {Kind::modelInvalid}},
        {"whisper", "cut in half", half("whisper-test.bin"), {Kind::modelInvalid}},
        {"whisper", "cut in its last tensor", allButLast("whisper-test.bin"), {Kind::modelInvalid}},
        {"whisper", "header only", header("whisper-test.bin", 48), {Kind::modelInvalid}},
        {"parakeet", "missing", missing, {Kind::modelNotFound}},
        {"parakeet", "text", text, {Kind::modelInvalid}},
        {"parakeet",
         "a Whisper model",
         other("whisper-test.bin"),
         {Kind::modelInvalid, Kind::modelLoadFailed}},
        {"parakeet", "cut in half", half("parakeet-test.bin"), {Kind::modelInvalid}},
        {"parakeet",
         "cut in its last tensor",
         allButLast("parakeet-test.bin"),
         {Kind::modelInvalid}},
        {"llm", "missing", missing, {Kind::modelLoadFailed}},
        {"llm", "a folder", folder, {Kind::modelLoadFailed}},
        {"llm", "text", text, {Kind::modelLoadFailed}},
        {"llm", "a Whisper model", other("whisper-test.bin"), {Kind::modelLoadFailed}},
        {"llm", "cut in half", half("llama-test.gguf"), {Kind::modelLoadFailed}},
        {"llm", "header only", header("llama-test.gguf", 64), {Kind::modelLoadFailed}},
        {"qwen3", "missing", missing, {Kind::modelNotFound}},
        {"qwen3", "text", text, {Kind::modelInvalid}},
        {"qwen3", "cut in half", half("qwen3-test.gguf"), {Kind::modelLoadFailed}},
        {"qwen3",
         "the projector as the model",
         other("qwen3-test-mmproj.gguf"),
         {Kind::modelLoadFailed}},
        {"qwen3-projector", "missing", missing, {Kind::modelNotFound}},
        {"qwen3-projector", "cut in half", half("qwen3-test-mmproj.gguf"), {Kind::modelLoadFailed}},
        {"qwen3-projector",
         "a language model",
         other("llama-test.gguf"),
         {Kind::modelLoadFailed, Kind::modelInvalid}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine + ": " + c.what);
        const auto file = c.file();
        try {
            loaders().at(c.engine)(file);
            ADD_FAILURE() << "loaded";
        } catch (const EngineError& e) {
            EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), e.kind()),
                      c.acceptable.end())
                << e.what();
            // The message must name the offending path. For qwen3-projector that is the projector,
            // not the good model loaded with it.
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

struct BadSamples {
    std::string what;
    std::vector<float> samples;
    // `anything` accepts any text, empty or not, but still no exception: the catch below allows an
    // error only for rows marked `error`.
    enum class Expect { empty, error, anything } expect;
};

TEST(BadInput, SampleArraysGiveEmptyTextOrAClearError) {
    std::vector<float> withNan = test::noise(2);
    // One bad value among 32000 samples (2 s at 16 kHz) must be enough for the engine to refuse
    // the whole array.
    withNan[100] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withInfinity = test::noise(2);
    withInfinity[5] = std::numeric_limits<float>::infinity();
    const std::vector<BadSamples> cases{
        {"empty", {}, BadSamples::Expect::empty},
        {"one sample", {0.5f}, BadSamples::Expect::anything},
        {"silence", std::vector<float>(16000 * 3, 0.0f), BadSamples::Expect::empty},
        {"NaN", withNan, BadSamples::Expect::error},
        {"infinity", withInfinity, BadSamples::Expect::error},
        {"three minutes", test::noise(180), BadSamples::Expect::anything},
    };

    // Each engine is loaded once and serves all rows, so the three-minute row also shows that it
    // still works after refusing NaN and infinity.
    WhisperEngine whisper(test::modelFile("whisper-test.bin"));
    ParakeetEngine parakeet(test::modelFile("parakeet-test.bin"));
    Qwen3Engine qwen3(test::modelFile("qwen3-test.gguf"), test::modelFile("qwen3-test-mmproj.gguf"),
                      test::oneThread<Qwen3LoadOptions>());
    WhisperDecodingOptions whisperOptions;
    whisperOptions.threads = 1;
    whisperOptions.temperatureIncrement = 0;
    // The lambdas refer to the engines and whisperOptions above, which must outlive this map, and
    // reduce three different result types to a plain string.
    const std::map<std::string, std::function<std::string(const std::vector<float>&)>> engines{
        {"whisper", [&](const auto& s) { return whisper.transcribe(s, whisperOptions).text(); }},
        {"parakeet",
         [&](const auto& s) {
             return parakeet.transcribe(s, test::oneThread<ParakeetOptions>()).text;
         }},
        {"qwen3", [&](const auto& s) { return qwen3.transcribe(s); }},
    };
    for (const auto& [name, transcribe] : engines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            try {
                const auto text = transcribe(c.samples);
                if (c.expect == BadSamples::Expect::empty) {
                    EXPECT_EQ(text, "");
                }
                if (c.expect == BadSamples::Expect::error) {
                    ADD_FAILURE() << "no error, text: " << text;
                }
            } catch (const EngineError& e) {
                EXPECT_EQ(c.expect, BadSamples::Expect::error) << e.what();
                // The refusal must blame the input; another kind, such as a failed load, would not
                // pass.
                EXPECT_EQ(e.kind(), Kind::invalidInput) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace dictova
