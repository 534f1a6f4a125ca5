/*
 * Runs speech recognition with PocketSphinx, either over a whole buffer or WAV file, or as a
 * stream that yields partial and final texts. A language pack found by scanning a folder supplies
 * the model paths from which the recogniser builds its one decoder. Both ways of use claim that
 * decoder first and release it at the end, so a second claim made in between throws. Samples then
 * become 16-bit PCM and go in by slices, and a change from speech to silence closes one utterance
 * and opens the next. A stream keeps a pointer to its recogniser, which must therefore outlive it.
 */
#include "engines/sphinx/SphinxRecognizer.h"

#include <err.h>
#include <pocketsphinx.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>

namespace dictova {
namespace {

// At 16 kHz this is 0.256 s of audio. It bounds how much is decoded between two checks for a stop
// request and between two looks at the speech state.
constexpr std::size_t slice = 4096;  // samples handed to the decoder at once

std::vector<std::int16_t> toPcm(std::span<const float> samples) {
    std::vector<std::int16_t> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        // NaN and infinities become silence, since rounding them to an integer has no defined
        // result.
        if (!std::isfinite(s))
            return std::int16_t{0};
        return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    return pcm;
}

// A child process that meets a fatal PocketSphinx error leaves at once, before the library's
// own exit() would run the parent's exit handlers in it.
void exitOnFatal(void*, err_lvl_t level, const char*, ...) {
    // Milder messages are dropped. Status 3 is non-zero, so loadsInChildProcess() reads it as a
    // pack that does not load.
    if (level == ERR_FATAL)
        ::_exit(3);
}

bool hasSuffix(const std::string& s, std::string_view suffix) {
    // The length test must come first: with a shorter name the subtraction would wrap around to a
    // huge position.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string hypothesis(ps_decoder_t* ps) {
    // PocketSphinx returns null when it has recognised nothing, which becomes an empty string
    // here. The text is copied because the decoder owns the original and may replace it.
    const char* h = ps_get_hyp(ps, nullptr);
    return h ? std::string(h) : std::string();
}

void appendWords(std::string& into, const std::string& words) {
    if (words.empty())
        return;
    if (!into.empty())
        into += ' ';
    into += words;
}

// Walks the RIFF chunks until the first "data" chunk, stepping over those it does not know, and
// returns its samples as floats. Running out of chunks before that is reported as no audio data.
std::vector<float> readWav16kMono(const std::filesystem::path& file) {
    const auto bad = [&](const std::string& why) {
        return EngineError(EngineError::Kind::invalidInput,
                           "Cannot read " + file.string() + ": " + why);
    };
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EngineError(EngineError::Kind::invalidInput, "Cannot open " + file.string());
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        throw bad("not a WAV file");
    }
    // The real file size is needed below to limit how much memory a declared chunk size can ask
    // for.
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(file, ec);
    if (ec)
        throw EngineError(EngineError::Kind::invalidInput, "Cannot open " + file.string());
    bool haveFormat = false;
    while (in) {
        char id[4];
        std::uint32_t size = 0;
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4))
            break;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16)
                throw bad("broken format chunk");
            std::uint16_t format = 0, channels = 0, bits = 0, align = 0;
            std::uint32_t rate = 0, byteRate = 0;
            in.read(reinterpret_cast<char*>(&format), 2)
                .read(reinterpret_cast<char*>(&channels), 2);
            in.read(reinterpret_cast<char*>(&rate), 4).read(reinterpret_cast<char*>(&byteRate), 4);
            in.read(reinterpret_cast<char*>(&align), 2).read(reinterpret_cast<char*>(&bits), 2);
            if (!in)
                throw bad("broken format chunk");
            // Moves past any extension of the 16 bytes read so far, plus the pad byte that follows
            // a chunk of odd size. An 18-byte format chunk skips 2 bytes.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
            if (format != 1 || channels != 1 || bits != 16 || rate != 16000) {
                throw bad("expected 16 kHz mono 16-bit PCM");
            }
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // Without the format there is no knowing that the bytes are 16-bit mono samples.
            if (!haveFormat)
                throw bad("data before format");
            // A recorder that never finished its file leaves the size at
            // 0xFFFFFFFF (or any guess); what is there is what counts.
            const auto here = static_cast<std::uint64_t>(in.tellg());
            const auto remaining = fileSize > here ? fileSize - here : 0;
            // The smaller of declared and remaining bytes counts: a size of 0xFFFFFFFF with 32000
            // bytes left gives 16000 samples, one second. An odd last byte is dropped.
            std::vector<std::int16_t> pcm(std::min<std::uint64_t>(size, remaining) / 2);
            in.read(reinterpret_cast<char*>(pcm.data()),
                    static_cast<std::streamsize>(pcm.size() * 2));
            // Keeps just the samples that were really read, should the read end early.
            pcm.resize(static_cast<std::size_t>(in.gcount()) / 2);
            std::vector<float> samples(pcm.size());
            std::transform(pcm.begin(), pcm.end(), samples.begin(),
                           [](std::int16_t v) { return v / 32768.0f; });
            return samples;
        } else {
            // Chunks start at even offsets, so a chunk of 5 bytes takes up 6.
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    throw bad("no audio data");
}

}  // namespace

std::optional<SphinxLanguagePack> SphinxLanguagePack::inFolder(
    const std::filesystem::path& folder) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder count as no pack instead of
    // throwing.
    if (!std::filesystem::is_directory(folder, ec))
        return std::nullopt;
    SphinxLanguagePack pack;
    pack.folder = folder;
    pack.language = folder.filename().string();
    std::vector<std::filesystem::directory_entry> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        entries.push_back(e);
    // Directory order is unspecified and the first match of each kind wins below, so sorting makes
    // the choice repeatable: of "a.dict" and "b.dict" it is "a.dict".
    std::sort(entries.begin(), entries.end());
    for (const auto& e : entries) {
        const auto name = e.path().filename().string();
        if (e.is_directory(ec) && std::filesystem::is_regular_file(e.path() / "mdef", ec)) {
            if (pack.acousticModel.empty())
                pack.acousticModel = e.path();
        } else if (e.is_regular_file(ec)) {
            const bool lm =
                hasSuffix(name, ".lm.bin") || hasSuffix(name, ".lm") || hasSuffix(name, ".lm.DMP");
            // "*-phone.lm.bin" is the phonetic model, of no use for words.
            if (lm && name.find("-phone") == std::string::npos && pack.languageModel.empty())
                pack.languageModel = e.path();
            if (hasSuffix(name, ".dict") && pack.dictionary.empty())
                pack.dictionary = e.path();
        }
    }
    if (pack.acousticModel.empty() || pack.languageModel.empty() || pack.dictionary.empty())
        return std::nullopt;
    return pack;
}

std::vector<SphinxLanguagePack> SphinxLanguagePack::installed(
    const std::vector<std::filesystem::path>& roots) {
    std::vector<SphinxLanguagePack> packs;
    for (const auto& root : roots) {
        std::error_code ec;
        std::vector<SphinxLanguagePack> here;
        // A root that does not exist gives an empty iteration through the error_code, so it adds
        // no packs and the next root is still searched.
        for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
            if (auto pack = inFolder(e.path()))
                here.push_back(std::move(*pack));
        }
        std::sort(here.begin(), here.end(),
                  [](const auto& a, const auto& b) { return a.language < b.language; });
        for (auto& p : here) {
            // With "de" and "en-us" in the first root and "en-us" and "fr" in the second, the
            // result is "de", "en-us" from the first root, then "fr".
            const bool seen = std::any_of(packs.begin(), packs.end(),
                                          [&](const auto& q) { return q.language == p.language; });
            if (!seen)
                packs.push_back(std::move(p));
        }
    }
    return packs;
}

std::filesystem::path SphinxLanguagePack::systemRoot() {
    return "/usr/share/pocketsphinx/model";
}

// The child makes a real recogniser and reports through its exit status: 0 when the constructor
// returns, 1 when it throws, 3 on a fatal library error. The parent blocks until the child ends,
// and a failed fork counts as not loading.
bool SphinxLanguagePack::loadsInChildProcess() const {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Only _exit here: the parent's exit handlers and threads are not the child's.
        err_set_callback(exitOnFatal, nullptr);
        try {
            SphinxRecognizer recognizer(*this);
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    // A signal can interrupt the wait without the child having ended, so EINTR just waits again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // A child killed by a signal, such as a segmentation fault in the loader, has not exited
    // normally and counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Owns the PocketSphinx handle. The pointer stays null when loading fails, and the destructor then
// has nothing to free.
struct SphinxRecognizer::Decoder {
    ps_decoder_t* ps = nullptr;
    ~Decoder() {
        if (ps)
            ps_free(ps);
    }
};

// Resolves the folder to a pack before delegating, so that a missing folder (modelNotFound) and an
// incomplete one (modelInvalid) are told apart before any model is loaded.
SphinxRecognizer::SphinxRecognizer(const std::filesystem::path& languagePackFolder)
    : SphinxRecognizer([&] {
          std::error_code ec;
          if (!std::filesystem::exists(languagePackFolder, ec)) {
              throw EngineError(EngineError::Kind::modelNotFound,
                                "Speech language pack not found: " + languagePackFolder.string());
          }
          auto pack = SphinxLanguagePack::inFolder(languagePackFolder);
          if (!pack) {
              throw EngineError(EngineError::Kind::modelInvalid,
                                "Not a complete speech language pack (acoustic model, language "
                                "model and dictionary): " +
                                    languagePackFolder.string());
          }
          return *pack;
      }()) {}

SphinxRecognizer::SphinxRecognizer(const SphinxLanguagePack& pack)
    : pack_(pack), decoder_(std::make_unique<Decoder>()) {
    // The log target is global to the library, so it is switched off once per process, not per
    // recogniser.
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });
    // The argument list is variadic and ends at a null pointer. The cast matters because a bare
    // null constant might not be passed with the width of a pointer.
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", pack.acousticModel.c_str(), "-lm",
                    pack.languageModel.c_str(), "-dict", pack.dictionary.c_str(), "-logfn",
                    "/dev/null", static_cast<char*>(nullptr));
    if (!config) {
        throw EngineError(EngineError::Kind::modelLoadFailed,
                          "Speech language pack could not be configured: " + pack.folder.string());
    }
    decoder_->ps = ps_init(config);
    // ps_init keeps its own reference to the configuration, so this one is given up whether or not
    // the decoder was created.
    cmd_ln_free_r(config);
    if (!decoder_->ps) {
        throw EngineError(EngineError::Kind::modelLoadFailed,
                          "Speech language pack could not be loaded: " + pack.folder.string());
    }
}

SphinxRecognizer::~SphinxRecognizer() = default;

// The mutex guards just the flag and is not held while decoding, because a stream keeps its claim
// across many calls. A caller that finds the decoder busy gets an exception instead of waiting.
void SphinxRecognizer::claim() {
    std::lock_guard lock(mutex_);
    if (busy_)
        throw EngineError(EngineError::Kind::inferenceFailed,
                          "The speech recogniser is already in use");
    busy_ = true;
}

void SphinxRecognizer::release() {
    std::lock_guard lock(mutex_);
    busy_ = false;
}

std::string SphinxRecognizer::recognize(std::span<const float> samples, std::stop_token stop) {
    claim();
    // Set up after claim() has succeeded, so a refused call cannot release another user's claim.
    // From here on every way out, exceptions included, frees the decoder.
    struct Release {
        SphinxRecognizer* r;
        ~Release() { r->release(); }
    } release{this};
    ps_decoder_t* ps = decoder_->ps;
    const auto pcm = toPcm(samples);
    std::string text;
    bool inSpeech = false;
    if (ps_start_utt(ps) < 0)
        throw EngineError(EngineError::Kind::inferenceFailed,
                          "The speech recogniser failed to start");
    for (std::size_t at = 0; at < pcm.size(); at += slice) {
        if (stop.stop_requested()) {
            // Closes the open utterance so that the decoder can start a new one on the next call.
            ps_end_utt(ps);
            throw EngineError(EngineError::Kind::cancelled, "Speech recognition was cancelled");
        }
        const std::size_t n = std::min(slice, pcm.size() - at);
        // The two FALSE arguments ask for the search to run now and say that this is not the whole
        // utterance. 10000 samples arrive as slices of 4096, 4096 and 1808.
        ps_process_raw(ps, pcm.data() + at, n, FALSE, FALSE);
        const bool speech = ps_get_in_speech(ps) != 0;
        // Speech has just given way to silence. The utterance is ended before its text is read, so
        // the text is the final result, and a new one is started for the slices that follow.
        if (inSpeech && !speech) {
            ps_end_utt(ps);
            appendWords(text, hypothesis(ps));
            ps_start_utt(ps);
        }
        inSpeech = speech;
    }
    // The audio may stop in mid-speech, so the last open utterance is closed and its words added
    // as well.
    ps_end_utt(ps);
    appendWords(text, hypothesis(ps));
    return text;
}

std::string SphinxRecognizer::recognizeFile(const std::filesystem::path& wavFile,
                                            std::stop_token stop) {
    // Read before the decoder is claimed, so a bad file throws without touching the recogniser.
    const auto samples = readWav16kMono(wavFile);
    return recognize(samples, stop);
}

// The claim passes to the returned stream, which gives it back in finish() or in its destructor.
// If the utterance does not start there is no stream to do so, hence the release here.
SphinxStream SphinxRecognizer::startStream() {
    claim();
    if (ps_start_utt(decoder_->ps) < 0) {
        release();
        throw EngineError(EngineError::Kind::inferenceFailed,
                          "The speech recogniser failed to start");
    }
    return SphinxStream(*this);
}

SphinxStream::SphinxStream(SphinxRecognizer& owner) : owner_(&owner) {}

// Leaves the source without owner and closed, so that only the new stream ends the utterance and
// releases the decoder.
SphinxStream::SphinxStream(SphinxStream&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      inSpeech_(other.inSpeech_),
      open_(std::exchange(other.open_, false)),
      lastPartial_(std::move(other.lastPartial_)) {}

// A stream dropped without finish() still has the decoder. Unless it were released here, later
// recognitions would be refused as busy.
SphinxStream::~SphinxStream() {
    if (owner_ && open_) {
        ps_end_utt(owner_->decoder_->ps);
        owner_->release();
    }
}

std::vector<SphinxEvent> SphinxStream::accept(std::span<const float> samples) {
    return process(samples, false);
}

std::vector<SphinxEvent> SphinxStream::finish() {
    // Must run while the stream is still open and holds the claim, as it closes the last
    // utterance. On a second call it returns nothing and the block below is skipped.
    auto events = process({}, true);
    if (open_) {
        open_ = false;
        owner_->release();
    }
    return events;
}

// Common path of accept() and finish(). Events come in the order of the audio, and one call can
// yield several when its buffer spans more than one slice. A finished or moved-from stream gives
// none.
std::vector<SphinxEvent> SphinxStream::process(std::span<const float> samples, bool last) {
    std::vector<SphinxEvent> events;
    if (!owner_ || !open_)
        return events;
    ps_decoder_t* ps = owner_->decoder_->ps;
    const auto endUtterance = [&](bool restart) {
        ps_end_utt(ps);
        auto text = hypothesis(ps);
        if (!text.empty())
            events.push_back({SphinxEvent::Kind::final, std::move(text)});
        // Forgotten so that the next utterance reports its first partial even if it begins with
        // the same words.
        lastPartial_.clear();
        if (restart)
            ps_start_utt(ps);
    };
    const auto pcm = toPcm(samples);
    for (std::size_t at = 0; at < pcm.size(); at += slice) {
        const std::size_t n = std::min(slice, pcm.size() - at);
        ps_process_raw(ps, pcm.data() + at, n, FALSE, FALSE);
        const bool speech = ps_get_in_speech(ps) != 0;
        if (inSpeech_ && !speech) {
            endUtterance(true);
        } else if (speech) {
            auto partial = hypothesis(ps);
            // Reported only when the text has changed since the last partial, so steady speech
            // does not repeat the same event for each slice.
            if (!partial.empty() && partial != lastPartial_) {
                lastPartial_ = partial;
                events.push_back({SphinxEvent::Kind::partial, std::move(partial)});
            }
        }
        // Kept in the stream between calls, so silence at the start of one buffer ends an
        // utterance begun in an earlier one.
        inSpeech_ = speech;
    }
    // No restart here: the decoder must be left without an open utterance for whoever claims it
    // next.
    if (last)
        endUtterance(false);
    return events;
}

}  // namespace dictova
