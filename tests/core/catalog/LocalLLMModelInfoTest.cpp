/*
 * Checks the catalogue entry of a local language model: reading and writing it as JSON, refusing
 * bad entries, comparing entries, and working out its folders and download address. The tests
 * start from one JSON text, which is parsed into an entry and then altered for each case. The
 * health status belongs to the running program and not to the catalogue, so it takes part in
 * comparisons but is never written out by the round trip tested here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/catalog/LocalLLMModelInfo.h"
#include "support/TestHome.h"

namespace dictova {
namespace {

// The order of the keys matters, since a test compares the written JSON with this text byte for
// byte. The optional subtitle is left out on purpose.
const char* kEntry =
    R"({"displayName":"Qwen3 1.7B","modelId":"qwen3-1.7b","parameters":"1.7B",)"
    R"("quantization":"Q4_K_M","storageSize":"1.1 GB","storageSizeBytes":1107409600,)"
    R"("recommendedRAMGB":4.5,"contextLength":32768,"supportedLanguages":"Multilingual",)"
    R"("repo":"Qwen/Qwen3-1.7B-GGUF","filename":"Qwen3-1.7B-Q4_K_M.gguf"})";

// Parses the text anew on each call, so a test can change its copy without touching another.
LocalLLMModelInfo entry() {
    return json::read<LocalLLMModelInfo>(json::parse(kEntry));
}

TEST(LLMCatalogue, ReadsEntryAndWritesItBackInKeyOrder) {
    const LocalLLMModelInfo info = entry();
    EXPECT_EQ(info.displayName, "Qwen3 1.7B");
    EXPECT_EQ(info.id(), "qwen3-1.7b");
    EXPECT_EQ(info.storageSizeBytes, 1107409600);
    EXPECT_EQ(info.recommendedRAMGB, 4.5);
    EXPECT_EQ(info.contextLength, 32768);
    EXPECT_EQ(info.subtitle, std::nullopt);
    // The JSON has no such key, so a freshly read entry starts as not downloaded.
    EXPECT_EQ(info.healthStatus, LocalLLMHealthStatus::notDownloaded());
    // An absent subtitle must be left out when writing; a null in its place would break this
    // comparison.
    EXPECT_EQ(json::dump(json::write(info)), kEntry);

    LocalLLMModelInfo withSubtitle = info;
    withSubtitle.subtitle = "Fast";
    // Set only to show that it gets lost: after writing and reading again the status is back to
    // not downloaded, while the subtitle survives.
    withSubtitle.healthStatus = LocalLLMHealthStatus::downloaded();
    const std::string written = json::dump(json::write(withSubtitle));
    EXPECT_TRUE(written.ends_with(R"("filename":"Qwen3-1.7B-Q4_K_M.gguf","subtitle":"Fast"})"));
    const auto reread = json::read<LocalLLMModelInfo>(json::parse(written));
    EXPECT_EQ(reread.subtitle, "Fast");
    EXPECT_EQ(reread.healthStatus, LocalLLMHealthStatus::notDownloaded());
}

// Each case damages one field of a valid entry. One bad entry must make the whole read fail, with
// a message that names the place.
TEST(LLMCatalogue, BadEntryFailsTheWholeCatalogue) {
    struct Case {
        const char* find;
        const char* replace;
        const char* errorMentions;
    };
    // Besides missing keys and wrong types, the model id and file name are checked as single path
    // parts. "../../evil", ".." and "a/b.gguf" are refused, because both values become parts of a
    // local path.
    const Case cases[] = {
        {R"("contextLength":32768,)", "", "[1].contextLength"},
        {"32768", "32768.5", "[1].contextLength"},
        {"1107409600", "\"1.1 GB\"", "[1].storageSizeBytes"},
        {R"("recommendedRAMGB":4.5)", R"("recommendedRAMGB":"4.5")", "[1].recommendedRAMGB"},
        {R"("repo":"Qwen/Qwen3-1.7B-GGUF")", R"("repo":null)", "[1].repo"},
        {R"("filename":"Qwen3-1.7B-Q4_K_M.gguf")",
         R"("filename":"Qwen3-1.7B-Q4_K_M.gguf","subtitle":3)", "[1].subtitle"},
        {R"("modelId":"qwen3-1.7b")", R"("modelId":"../../evil")", "[1].modelId"},
        {R"("modelId":"qwen3-1.7b")", R"("modelId":"..")", "[1].modelId"},
        {R"("filename":"Qwen3-1.7B-Q4_K_M.gguf")", R"("filename":"a/b.gguf")", "[1].filename"},
        {R"("filename":"Qwen3-1.7B-Q4_K_M.gguf")", R"("filename":"")", "[1].filename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replace);
        std::string bad = kEntry;
        // Replaces the first occurrence only. The searched text must be present in the entry, or
        // replace() throws for a position out of range.
        bad.replace(bad.find(c.find), std::string(c.find).size(), c.replace);
        // The good entry comes first, so the damaged one has index 1, which is why the expected
        // messages start with "[1]".
        const json::Json catalogue = json::parse("[" + std::string(kEntry) + "," + bad + "]");
        try {
            json::read<std::vector<LocalLLMModelInfo>>(catalogue, "llm-models");
            // Reached only when nothing was thrown; without it a bad entry that is accepted would
            // pass unnoticed.
            ADD_FAILURE() << "read succeeded";
        } catch (const json::JsonError& error) {
            EXPECT_NE(std::string(error.what()).find(c.errorMentions), std::string::npos)
                << error.what();
        }
    }
    std::string nullSubtitle = kEntry;
    // Inserts before the closing brace, the last character of the text. A null subtitle is
    // accepted and means the same as none, unlike the null repo above.
    nullSubtitle.insert(nullSubtitle.size() - 1, R"(,"subtitle":null)");
    EXPECT_EQ(json::read<LocalLLMModelInfo>(json::parse(nullSubtitle)).subtitle, std::nullopt);
}

TEST(LLMCatalogue, HealthStatusEquality) {
    using S = LocalLLMHealthStatus;
    // Equality looks at the kind of status and at its value: the same text under incomplete and
    // failed is still different, and so are two downloads at different progress.
    EXPECT_EQ(S::downloading(0.5), S::downloading(0.5));
    EXPECT_NE(S::downloading(0.5), S::downloading(0.6));
    EXPECT_NE(S::downloading(0.5), S::incomplete("x"));
    EXPECT_NE(S::incomplete("x"), S::failed("x"));
    EXPECT_EQ(S(), S::notDownloaded());
    EXPECT_TRUE(S::downloading(0).isDownloading());
    EXPECT_FALSE(S::downloaded().isDownloading());
    LocalLLMModelInfo a = entry();
    LocalLLMModelInfo b = entry();
    EXPECT_EQ(a, b);
    // The status is part of an entry's equality, so two entries with the same catalogue data
    // differ once one is downloaded.
    b.healthStatus = S::downloaded();
    EXPECT_NE(a, b);
}

TEST(LLMCatalogue, FolderLayoutAndDownloadAddress) {
    testing::TestHome home;
    LocalLLMModelInfo info = entry();
    info.modelId = "m";
    info.filename = "f.gguf";
    const auto models = home.appFolder() / "llm-models";
    EXPECT_EQ(LocalLLMModelInfo::modelsDirectory(), models);
    EXPECT_EQ(info.modelDirectory(), models / "m");
    EXPECT_EQ(info.modelFileURL(), models / "m" / "f.gguf");
    EXPECT_EQ(info.manifestURL(), models / "m" / "manifest.json");
    // Asking for the paths must not create the model folder.
    EXPECT_FALSE(std::filesystem::exists(models));

    // A relative data folder is ignored, as the XDG rules demand, and the default below the home
    // folder is used.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(LocalLLMModelInfo::modelsDirectory(),
              home.home() / ".local/share/com.dictova.macos/llm-models");
    // A data folder that cannot be made gives a place all the same, never an exception.
    testing::TestHome::write(home.root() / "file", "");
    // The parent of this path is an ordinary file, so the folder cannot be created and the
    // documents folder takes its place.
    setenv("XDG_DATA_HOME", (home.root() / "file" / "data").c_str(), 1);
    EXPECT_EQ(LocalLLMModelInfo::modelsDirectory(),
              home.documents() / "com.dictova.macos" / "llm-models");

    const LocalLLMModelInfo model = entry();
    EXPECT_EQ(model.downloadURL(),
              "https://huggingface.co/Qwen/Qwen3-1.7B-GGUF/resolve/main/"
              "Qwen3-1.7B-Q4_K_M.gguf?download=true");
    // The slash at the end of the given base address must not be doubled in the result.
    EXPECT_EQ(model.downloadURL("http://127.0.0.1:8080/"),
              "http://127.0.0.1:8080/Qwen/Qwen3-1.7B-GGUF/resolve/main/"
              "Qwen3-1.7B-Q4_K_M.gguf?download=true");
    // A repo that does not fit into an address gives no address instead of a repaired one. A blank
    // is refused, and so is the lone percent sign in "100%", while "%41" is a complete escape and
    // passes.
    LocalLLMModelInfo spaced = model;
    spaced.repo = "Qwen/Qwen3 GGUF";
    EXPECT_EQ(spaced.downloadURL(), std::nullopt);
    spaced.repo = "Qwen/100%";
    EXPECT_EQ(spaced.downloadURL(), std::nullopt);
    spaced.repo = "Qwen/%41";
    EXPECT_TRUE(spaced.downloadURL());
}

}  // namespace
}  // namespace dictova
