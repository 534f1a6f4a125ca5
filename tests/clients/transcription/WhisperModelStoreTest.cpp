/*
 * Covers how Whisper models are kept on disk: the folder a name leads to, the health read from
 * that folder, the list of models on offer, the choice a pattern makes and what deletion removes.
 * Requests go through the `live` client, which answers for built-in names from their own engine
 * clients and for other names from the folders and the hub's listing. Tests arrange folders or a
 * listing first and then ask. A FakeModelHub made inside a test answers in place of the fixture's
 * hub, without being handed to the client.
 */
#include <gtest/gtest.h>

#include "clients/transcription/HubTestSupport.h"
#include "core/log/LogCapture.h"
#include "engines/hub/HubRepository.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;

using WhisperModelStore = HubTest;

TEST_F(WhisperModelStore, FoldersFollowTheRepositoryAndTheSanitisedName) {
    const auto base = data.path() / "com.dictova.macos" / "models" / "ggerganov" / "whisper.cpp";
    EXPECT_EQ(folderOf("base.en"), base / "base_en");
    // Dot, slash and backslash all turn into an underscore, so these three names share the folder
    // a_b. A slash in a name therefore can't create a nested folder.
    for (const std::string name : {"a.b", "a/b", "a\\b"}) {
        EXPECT_EQ(folderOf(name), base / "a_b") << name;
    }
    EXPECT_TRUE(fs::is_directory(data.path() / "com.dictova.macos" / "models"));
}

// Every health case, from what a folder holds. Only a folder with model files in it (or a
// manifest, or an unfinished download) is incomplete; anything else is simply absent.
TEST_F(WhisperModelStore, HealthComesFromTheFolderAndItsManifest) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> arrange;
        ModelHealthStatus expected;
        std::string logLine;  // "" when nothing is logged
    };
    // Creates the parent folders first, so a case may write a nested path, or a plain file where
    // the model's folder would be.
    auto file = [](const fs::path& path, std::size_t size) {
        fs::create_directories(path.parent_path());
        writeFile(path, std::string(size, 'x'));
    };
    // Uses the repository's own writer, so the cases follow whatever format the health check
    // reads.
    auto manifest = [](const fs::path& folder, std::vector<HubFileRecord> files) {
        fs::create_directories(folder);
        HubRepository::writeManifest(folder, files);
    };
    const std::vector<Case> cases = {
        {"no folder", [](const fs::path&) {}, ModelHealthStatus::notDownloaded(), ""},
        {"plain file", [&](const fs::path& f) { file(f, 3); }, ModelHealthStatus::notDownloaded(),
         ""},
        {"empty folder", [](const fs::path& f) { fs::create_directories(f); },
         ModelHealthStatus::notDownloaded(), ""},
        {"only a configuration file", [&](const fs::path& f) { file(f / "config.json", 2); },
         ModelHealthStatus::notDownloaded(), ""},
        {"model file without manifest", [&](const fs::path& f) { file(f / "ggml-m.bin", 5); },
         ModelHealthStatus::downloaded(), ""},
        {"model file as the manifest says",
         [&](const fs::path& f) {
             // Five bytes on disk against five in the manifest: the model is whole.
             file(f / "ggml-m.bin", 5);
             manifest(f, {{"ggml-m.bin", 5}});
         },
         ModelHealthStatus::downloaded(), ""},
        {"model file of the wrong size",
         [&](const fs::path& f) {
             // Four bytes on disk against five in the manifest: the file exists, yet it is
             // reported as missing.
             file(f / "ggml-m.bin", 4);
             manifest(f, {{"ggml-m.bin", 5}});
         },
         ModelHealthStatus::incomplete({"ggml-m.bin"}), "Model m incomplete, missing: ggml-m.bin"},
        {"files of another repository, one missing",
         [&](const fs::path& f) {
             file(f / "enc" / "weights.bin", 7);
             // The 7 bytes written above match the first entry. The other two are absent and must
             // be named in manifest order, joined by a comma and a space in the log line.
             manifest(f, {{"enc/weights.bin", 7}, {"dec/weights.bin", 3}, {"vocab.json", 2}});
         },
         ModelHealthStatus::incomplete({"dec/weights.bin", "vocab.json"}),
         "Model m incomplete, missing: dec/weights.bin, vocab.json"},
        {"files of another repository, all there",
         [&](const fs::path& f) {
             file(f / "enc" / "weights.bin", 7);
             file(f / "README.md", 1);
             // No size is recorded for the README, so being there is enough and its single byte is
             // not compared with anything.
             manifest(f, {{"enc/weights.bin", 7}, {"README.md", std::nullopt}});
         },
         ModelHealthStatus::downloaded(), ""},
        {"unfinished download", [&](const fs::path& f) { file(f / "ggml-m.bin.part", 9); },
         ModelHealthStatus::incomplete({"ggml-m.bin"}), "Model m incomplete, missing: ggml-m.bin"},
        {"a manifest naming a path outside the folder is not trusted",
         [&](const fs::path& f) {
             file(f / "ggml-m.bin", 5);
             // Written by hand to get a path that climbs out of the folder. Were the entry
             // followed, the absent file would make the model incomplete; instead the result is
             // the same as for a model file without a manifest.
             writeFile(f / ".dictova-manifest.json",
                       R"({"files":[{"path":"../other/ggml-x.bin","size":1}]})");
         },
         ModelHealthStatus::downloaded(), ""},
    };
    ScopedPrivateLogging reveal(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = folderOf("m");
        // All cases share the folder of "m", so what the last one left must go first. remove_all
        // also copes with the case that puts a plain file there.
        fs::remove_all(folder);
        c.arrange(folder);
        {
            // The inner scope ends this capture before the next one starts, so the compared lines
            // come from validateModelHealth alone.
            LogCapture capture(LogCapture::Output::silenced);
            EXPECT_EQ(live->validateModelHealth("m"), c.expected);
            if (c.logLine.empty()) {
                EXPECT_TRUE(capture.lines("Models").empty());
            } else {
                EXPECT_EQ(capture.lines("Models"), std::vector<std::string>{c.logLine});
            }
        }
        LogCapture quiet(LogCapture::Output::silenced);
        // Incomplete and absent both count as not downloaded; only the full status gives true.
        EXPECT_EQ(live->isModelDownloaded("m"), c.expected == ModelHealthStatus::downloaded());
    }
}

TEST_F(WhisperModelStore, BuiltInNamesAskTheirOwnClients) {
    install("parakeet-tdt-0.6b-v2-coreml");  // a Whisper folder of that name is never looked at
    EXPECT_EQ(live->validateModelHealth("parakeet-tdt-0.6b-v3-coreml"),
              ModelHealthStatus::downloaded());
    EXPECT_EQ(live->validateModelHealth("parakeet-tdt-0.6b-v2-coreml"),
              ModelHealthStatus::notDownloaded());
    EXPECT_EQ(live->validateModelHealth("qwen3-asr-0.6b-coreml"), ModelHealthStatus::downloaded());
    // One engine call for each of the three questions above.
    EXPECT_EQ(engineCalls().size(), 3u);
    calls.clear();
    // The capital P makes this a Whisper name, so the answer comes from the folder and no engine
    // is asked.
    EXPECT_EQ(live->validateModelHealth("Parakeet-tdt-0.6b-v3-coreml"),
              ModelHealthStatus::notDownloaded());
    EXPECT_TRUE(engineCalls().empty());

    // A file the engine found damaged makes the model one to repair, as a Whisper model's does.
    for (const std::string model : {"qwen3-asr-0.6b-int8-coreml", "parakeet-tdt-0.6b-v2-coreml"}) {
        SCOPED_TRACE(model);
        // The damage decides the status even for the v2 model, which was reported as not
        // downloaded above.
        damaged[model] = {"damaged.gguf"};
        EXPECT_EQ(live->validateModelHealth(model),
                  ModelHealthStatus::incomplete({"damaged.gguf"}));
        EXPECT_FALSE(live->isModelDownloaded(model));
    }
}

TEST_F(WhisperModelStore, AvailableModelsPutTheBuiltInNamesFirstAndBreezeLast) {
    struct Case {
        std::string repository;  // its listing stands in for whisper.cpp's
        std::vector<std::string> files;
        std::vector<std::string> expected;
    };
    // Names come from top-level files of the form ggml-<name>.bin, so ggml-base.en.bin gives
    // "base.en", while the README and the file under models/ give nothing. Built-in names missing
    // from the listing go in front and Breeze at the end. In the second case Parakeet v3 and
    // Breeze are listed already, so they stay where the listing has them and are not added twice.
    const std::vector<Case> cases = {
        {"plain",
         {"ggml-tiny.bin", "README.md", "models/ggml-deep.bin", "ggml-base.en.bin"},
         {"qwen3-asr-0.6b-coreml", "qwen3-asr-0.6b-int8-coreml", "parakeet-tdt-0.6b-v2-coreml",
          "parakeet-tdt-0.6b-v3-coreml", "tiny", "base.en", "Breeze-ASR-25"}},
        {"names already listed keep their place",
         {"ggml-tiny.bin", "ggml-Breeze-ASR-25.bin", "ggml-parakeet-tdt-0.6b-v3-coreml.bin"},
         {"qwen3-asr-0.6b-coreml", "qwen3-asr-0.6b-int8-coreml", "parakeet-tdt-0.6b-v2-coreml",
          "tiny", "Breeze-ASR-25", "parakeet-tdt-0.6b-v3-coreml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repository);
        FakeModelHub listing;  // a fresh hub per case
        for (const auto& f : c.files) {
            listing.addFile(kWhisperRepo, f, "x");
        }
        EXPECT_EQ(live->getAvailableModels(), c.expected);
    }
    FakeModelHub failing;
    failing.setListingResponse(kWhisperRepo, ScriptedResponse{.status = 500});
    // A failed listing reaches the caller with the HTTP status as its code, unlike a pattern
    // lookup, which falls back to the pattern.
    EXPECT_EQ(errorOf<DomainError>([&] { live->getAvailableModels(); }).code(), 500);
}

TEST_F(WhisperModelStore, PatternsPreferADownloadedModelWithoutTurbo) {
    // The turbo model is published first, so taking the first match would wrongly give
    // "large-v3-turbo".
    for (const auto& name : {"large-v3-turbo", "large-v3", "large-v2", "small"}) {
        publish(name);
    }
    EXPECT_EQ(live->resolveModelName("large-v*"), "large-v3");  // none downloaded: skip turbo
    // Being on disk outweighs the listing order: large-v2 was published after large-v3 but now
    // wins.
    install("large-v2");
    EXPECT_EQ(live->resolveModelName("large-v*"), "large-v2");  // downloaded wins
    EXPECT_EQ(live->resolveModelName("medium*"), "medium*");    // no match
    // The pattern lookups above have asked the hub, so their requests must go before the check for
    // none.
    hub.server().clearRequests();
    EXPECT_EQ(live->resolveModelName("no-such-model"), "no-such-model");
    EXPECT_TRUE(hub.server().requests().empty());  // a plain name asks nothing
    FakeModelHub down;
    down.setListingResponse(kWhisperRepo, ScriptedResponse{.status = 503});
    // With the listing unavailable the pattern comes back unchanged and nothing is thrown.
    EXPECT_EQ(live->resolveModelName("large-v*"), "large-v*");
}

TEST_F(WhisperModelStore, DeletionRemovesOneModelAndUnloadsIt) {
    install("tiny");
    install("base.en");
    // Makes "tiny" the loaded and current model, so that its deletion has an engine and a name to
    // clear.
    live->ensureModelLoaded("tiny", {});
    ASSERT_TRUE(live->hasWhisperEngine());
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging reveal(true);

    // The empty name would be the folder of every model.
    const auto refused = errorOf<DomainError>([&] { live->deleteModel(""); });
    EXPECT_EQ(refused.code(), -3);
    EXPECT_TRUE(fs::exists(folderOf("tiny")));
    EXPECT_TRUE(fs::exists(folderOf("base.en")));

    live->deleteModel("tiny");
    EXPECT_FALSE(fs::exists(folderOf("tiny")));
    EXPECT_TRUE(fs::exists(folderOf("base.en")));
    EXPECT_FALSE(live->hasWhisperEngine());
    EXPECT_EQ(live->currentModelName(), std::nullopt);
    EXPECT_TRUE(capture.contains("Models", "Deleted model tiny"));

    // Drops the line about the first deletion; otherwise the check for silence would find it.
    capture.clear();
    EXPECT_NO_THROW(live->deleteModel("tiny"));  // not on disk: quiet
    EXPECT_TRUE(capture.lines("Models").empty());

    // A built-in model whose cache cannot be removed stays the current model.
    live->ensureModelLoaded("parakeet-tdt-0.6b-v2-coreml", {});
    // The failure must reach the caller, and the current name may be cleared only once the removal
    // has succeeded.
    EXPECT_THROW(live->deleteModel("parakeet-tdt-0.6b-v2-coreml"), std::runtime_error);
    EXPECT_EQ(live->currentModelName(), "parakeet-tdt-0.6b-v2-coreml");
    // This deletion succeeds, but for a model that is not the current one, so the current name
    // stays.
    live->deleteModel("parakeet-tdt-0.6b-v3-coreml");
    EXPECT_EQ(live->currentModelName(), "parakeet-tdt-0.6b-v2-coreml");
}

}  // namespace
}  // namespace dictova::testing
