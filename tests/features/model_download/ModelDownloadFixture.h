// A model-download feature under test: a private home, a small catalogue of our own, a fixed
// system language, and a transcription client whose operations each test sets.
#pragma once

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <filesystem>
#include <string>
#include <vector>

#include "arch/TestStore.h"
#include "clients/file_manager/FileManagerClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "core/files/Resources.h"
#include "features/model_download/SettingsHome.h"
#include "features/settings/model_download/ModelDownloadFeature.h"
#include "support/CallLog.h"

namespace dictova::testing {

using Feature = ModelDownloadFeature;
using State = Feature::State;

// Rows: a built-in name with a repository, a Whisper model without one, a model from another
// repository, and a pattern row.
inline const char* const fixtureCatalogue = R"([
  {"displayName":"Parakeet v3","internalName":"parakeet-tdt-0.6b-v3-coreml","size":"0.6B",
   "accuracyStars":5,"speedStars":5,"storageSize":"670 MB","repo":"owner/parakeet"},
  {"displayName":"Whisper Small","internalName":"small","size":"244M",
   "accuracyStars":3,"speedStars":4,"storageSize":"466 MB"},
  {"displayName":"Breeze","internalName":"Breeze-ASR-25","size":"1.5B",
   "accuracyStars":5,"speedStars":2,"storageSize":"3 GB","repo":"owner/breeze"},
  {"displayName":"Whisper Large v3","internalName":"large-v3*","size":"1.5B",
   "accuracyStars":5,"speedStars":2,"storageSize":"3 GB"}
])";

class ModelDownloadTest : public ::testing::Test {
  protected:
    ModelDownloadTest() {
        std::filesystem::create_directories(home.root() / "resources");
        writeFile(home.root() / "resources" / "models.json", fixtureCatalogue);
        Resources::setResourceFolderForTesting(home.root() / "resources");
        savedLocale_ = icu::Locale::getDefault();
        setSystemLocale("de_DE");
    }
    ~ModelDownloadTest() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
    }

    static void setSystemLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }

    // A store whose transcription client is `client` and whose identifiers count up.
    std::unique_ptr<TestStore<Feature>> makeStore(TranscriptionClient client,
                                                  State initial = State{}) {
        auto store = std::make_unique<TestStore<Feature>>(
            std::move(initial), [client, this](Dependencies& dependencies) {
                dependencies.set(client);
                dependencies.set(UuidGenerator::incrementing());
                FileManagerClient fileManager;
                fileManager.showFolder = [this](const std::filesystem::path& folder) {
                    calls.add("show " + folder.string());
                };
                dependencies.set(fileManager);
                dependencies.set(interfaceTexts);
            });
        store->timeout = std::chrono::seconds(3);
        return store;
    }

    DictovaSettings settings() const { return state_.dictovaSettings.get(); }
    ModelBootstrapState bootstrap() const { return state_.modelBootstrapState.get(); }
    void changeSettings(const std::function<void(DictovaSettings&)>& change) {
        state_.dictovaSettings.withLock(change);
    }

    SettingsHome home;
    CallLog calls;
    // The interface language's texts the feature composes; English unless a test says so.
    InterfaceTexts interfaceTexts = InterfaceTexts::english();

  private:
    icu::Locale savedLocale_;
    // Joins the same shared values every store of the test sees.
    State state_;
};

inline Uuid uuidNumber(int n) {
    Uuid id;
    id.bytes[15] = static_cast<std::uint8_t>(n);
    return id;
}

}  // namespace dictova::testing

namespace dictova {
// Readable failures for the shared bootstrap value.
inline void PrintTo(const ModelBootstrapState& state, std::ostream* out) {
    *out << "{ready: " << state.isModelReady << ", progress: " << state.progress
         << ", error: " << state.lastError.value_or("nil")
         << ", id: " << state.modelIdentifier.value_or("nil")
         << ", name: " << state.modelDisplayName.value_or("nil") << "}";
}
}  // namespace dictova
