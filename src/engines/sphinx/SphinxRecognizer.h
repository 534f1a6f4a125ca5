#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/common/EngineError.h"

namespace dictova {

// A PocketSphinx language pack: a model folder that holds an acoustic model
// (a sub-folder with "mdef"), a language model ("*.lm.bin", "*.lm" or
// "*.lm.DMP") and a pronunciation dictionary ("*.dict"). The system's packs
// live in /usr/share/pocketsphinx/model/<language>.
struct SphinxLanguagePack {
    std::string language;  // the folder's name, such as "en-us"
    std::filesystem::path folder;
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;

    // None when the folder is not a complete pack.
    static std::optional<SphinxLanguagePack> inFolder(const std::filesystem::path& folder);
    // The complete packs directly under each root, in root order, sorted by
    // language within a root; a language found twice is kept from the first root.
    static std::vector<SphinxLanguagePack> installed(
        const std::vector<std::filesystem::path>& roots);
    static std::filesystem::path systemRoot();  // /usr/share/pocketsphinx/model

    // Whether PocketSphinx loads the pack. It ends the whole process on some malformed model
    // files instead of reporting them, so a pack that did not come with the system is tried in
    // a child process first. Takes as long as a load.
    bool loadsInChildProcess() const;
};

struct SphinxEvent {
    enum class Kind { partial, final };
    Kind kind = Kind::partial;
    std::string text;
    bool operator==(const SphinxEvent&) const = default;
};

class SphinxRecognizer;

// Live recognition over a stream of buffers. Partial hypotheses come while
// speech goes on; a final text when an utterance ends (the engine hears
// silence after speech) and at finish().
class SphinxStream {
  public:
    ~SphinxStream();
    SphinxStream(SphinxStream&&) noexcept;
    SphinxStream& operator=(SphinxStream&&) = delete;
    SphinxStream(const SphinxStream&) = delete;

    std::vector<SphinxEvent> accept(std::span<const float> samples);  // 16 kHz mono
    std::vector<SphinxEvent> finish();  // ends the stream; later calls give nothing

  private:
    friend class SphinxRecognizer;
    explicit SphinxStream(SphinxRecognizer& owner);
    std::vector<SphinxEvent> process(std::span<const float> samples, bool last);

    SphinxRecognizer* owner_;
    bool inSpeech_ = false;
    bool open_ = true;
    std::string lastPartial_;
};

// PocketSphinx over one language pack. Whole-audio recognition and streams
// share one decoder, so one of them runs at a time; starting a second throws.
class SphinxRecognizer {
  public:
    static constexpr int sampleRate = 16000;

    // Throws EngineError (modelNotFound, modelInvalid, modelLoadFailed).
    explicit SphinxRecognizer(const SphinxLanguagePack& pack);
    explicit SphinxRecognizer(const std::filesystem::path& languagePackFolder);
    ~SphinxRecognizer();
    SphinxRecognizer(const SphinxRecognizer&) = delete;
    SphinxRecognizer& operator=(const SphinxRecognizer&) = delete;

    // Every utterance of the audio, joined by spaces. A stop request ends the
    // call with EngineError::Kind::cancelled.
    std::string recognize(std::span<const float> samples, std::stop_token stop = {});
    // A 16 kHz mono 16-bit PCM WAV file.
    std::string recognizeFile(const std::filesystem::path& wavFile, std::stop_token stop = {});

    SphinxStream startStream();

    const SphinxLanguagePack& pack() const { return pack_; }

  private:
    friend class SphinxStream;
    struct Decoder;
    void claim();
    void release();

    SphinxLanguagePack pack_;
    std::unique_ptr<Decoder> decoder_;
    std::mutex mutex_;
    bool busy_ = false;
};

}  // namespace dictova
