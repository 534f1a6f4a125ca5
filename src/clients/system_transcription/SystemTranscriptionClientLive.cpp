/*
 * Recognises speech with PocketSphinx, using language packs found on disk or installed by
 * download. A recording is read whole, turned into mono samples at the recogniser's rate and
 * recognised on the calling thread. In a streaming session, fed buffers are converted if needed
 * and queued, and a worker thread recognises them, publishes partial texts and leaves the final
 * text in a promise. mutex_ guards the running session, the retired ones and the converter;
 * downloads and the record of checked packs have locks of their own. A session is taken out of
 * session_ before its worker is joined, so the join for its text holds no lock.
 */
#include "clients/system_transcription/SystemTranscriptionClientLive.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <stdexcept>
#include <system_error>

#include "clients/resampling/MonoResampler.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "core/log/ElapsedText.h"
#include "core/values/Uuid.h"

namespace dictova {
namespace fs = std::filesystem;

namespace {

const Logger& asrLog() {
    return DictovaLog::systemASR();
}

// Counts code points, not bytes, by skipping UTF-8 continuation bytes (bit pattern 10xxxxxx). "é"
// is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not, so the result is 1.
long characterCount(const std::string& text) {
    return static_cast<long>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Text for the log; a 16 kHz mono recogniser format reads "16000 Hz, 1 ch, Int16, interleaved".
std::string describe(const AudioFormat& format) {
    char text[96];
    std::snprintf(text, sizeof text, "%g Hz, %u ch, %s%s", format.sampleRate, format.channelCount,
                  format.sampleType == AudioSampleType::int16 ? "Int16" : "Float32",
                  format.interleaved ? ", interleaved" : "");
    return text;
}

// Lets unique_ptr close the file on each way out of readRecording, throws included. A failed open
// leaves a null pointer, for which unique_ptr does not call this.
struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Any recording libsndfile reads, as 16 kHz mono samples.
std::vector<float> readRecording(const fs::path& file) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SoundFileCloser> sound(sf_open(file.c_str(), SFM_READ, &info));
    if (!sound) {
        // A failed open leaves no handle to ask, so null requests libsndfile's own last error.
        throw std::runtime_error("Cannot read the recording " + file.filename().string() + ": " +
                                 sf_strerror(nullptr));
    }
    // Keeps a zero or negative channel count away from the buffer size and the division below, and
    // rates outside 1000 to 768000 Hz away from the resampler.
    if (info.channels <= 0 || info.samplerate < 1000 || info.samplerate > 768000)
        throw std::runtime_error("Cannot read the recording " + file.filename().string() +
                                 ": its sample rate or channel count is not usable");
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> mono;
    // sf_readf_float counts frames, not single values, so 4096 frames of stereo need room for 8192
    // floats.
    std::vector<float> chunk(4096 * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(sound.get(), chunk.data(), 4096);
        if (got <= 0)
            break;
        // Averages the channels instead of adding them, so the mix stays within the range of its
        // inputs: a stereo frame of 0.5 and -0.1 becomes 0.2.
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c)
                sum += chunk[static_cast<std::size_t>(i) * channels + c];
            mono.push_back(sum / static_cast<float>(channels));
        }
    }
    // The loop stops both at the end of the file and on a failed read; only the handle's error
    // tells them apart. Without this check a damaged file would pass for a shorter recording.
    if (sf_error(sound.get()) != SF_ERR_NO_ERROR)
        throw std::runtime_error("Cannot read the recording " + file.filename().string() + ": " +
                                 sf_strerror(sound.get()));
    const double rate = SphinxRecognizer::sampleRate;
    // An empty recording returns here too, whatever its rate, so the resampler is not called
    // without samples.
    if (info.samplerate == SphinxRecognizer::sampleRate || mono.empty())
        return mono;
    try {
        return MonoResampler::resampleWhole(mono, info.samplerate, rate);
    } catch (const MonoResampler::Failure& failure) {
        throw std::runtime_error(std::string("Audio conversion failed: ") + failure.what());
    }
}

// Adapts one recogniser stream to SpeechAnalysis for one session. recognizer_ has to be declared
// before stream_, since the stream is started from it. Destroying the object drops its hold on the
// recogniser, which then goes back to the pool through the deleter that take() gave it.
class SphinxAnalysis final : public SpeechAnalysis {
  public:
    explicit SphinxAnalysis(std::shared_ptr<SphinxRecognizer> recognizer)
        : recognizer_(std::move(recognizer)), stream_(recognizer_->startStream()) {}
    std::vector<SphinxEvent> accept(std::span<const float> samples) override {
        return stream_.accept(samples);
    }
    std::vector<SphinxEvent> finish() override { return stream_.finish(); }

  private:
    std::shared_ptr<SphinxRecognizer> recognizer_;  // outlives the stream, which uses it
    SphinxStream stream_;
};

}  // namespace

// Loaded recognisers, kept for reuse: loading a pack takes a noticeable moment, and a batch
// pass may run beside a streaming session, each with its own recogniser.
class SystemTranscriptionClientLive::RecognizerPool
    : public std::enable_shared_from_this<RecognizerPool> {
  public:
    // Hands out an idle recogniser for the pack's folder, or loads a new one. The caller has it to
    // itself until the last shared pointer goes; the pointer's deleter then returns it, so no
    // caller has to give it back by hand.
    std::shared_ptr<SphinxRecognizer> take(const SphinxLanguagePack& pack) {
        const std::string key = pack.folder.string();
        std::unique_ptr<SphinxRecognizer> recognizer;
        {
            std::lock_guard lock(mutex_);
            auto& idle = idle_[key];
            if (!idle.empty()) {
                recognizer = std::move(idle.back());
                idle.pop_back();
            }
        }
        // Loading happens after the lock is released, so a slow pack does not hold up others who
        // take or return a recogniser.
        if (!recognizer)
            recognizer = std::make_unique<SphinxRecognizer>(pack);
        // The deleter holds the pool weakly: a recogniser that outlives the pool is simply
        // destroyed by `owned`, and one on loan does not keep the pool alive.
        return std::shared_ptr<SphinxRecognizer>(
            recognizer.release(), [weak = weak_from_this(), key](SphinxRecognizer* returned) {
                std::unique_ptr<SphinxRecognizer> owned(returned);
                if (auto pool = weak.lock())
                    pool->giveBack(key, std::move(owned));
            });
    }

  private:
    void giveBack(const std::string& key, std::unique_ptr<SphinxRecognizer> recognizer) {
        std::lock_guard lock(mutex_);
        auto& idle = idle_[key];
        // At most two recognisers stay idle per pack, enough for a batch pass beside a session.
        // With two already there, a third is destroyed when the parameter goes out of scope.
        if (idle.size() < 2)
            idle.push_back(std::move(recognizer));
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<std::unique_ptr<SphinxRecognizer>>> idle_;
};

// One streaming session. Feeding puts buffers into `input`, the worker takes them out, and
// `result` carries the final text or the failure to collect(). `cancelled` tells the worker to
// skip what is left, `done` that it has finished its work. The worker uses a plain pointer to the
// session, so it must be joined before the session is destroyed.
struct SystemTranscriptionClientLive::Session {
    AudioFormat format;
    AsyncStream<AudioBuffer> input;
    std::shared_ptr<AsyncStream<std::string>> partialResults =
        std::make_shared<AsyncStream<std::string>>();
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::promise<std::string> result;
    std::thread worker;

    // The flag goes up before the input ends: a worker woken by that end then sees the
    // cancellation and does not go on to finish the analysis.
    void cancel() {
        cancelled = true;
        input.finish();
    }
    // joinable() lets a later call on an already joined session return at once.
    void join() {
        if (worker.joinable())
            worker.join();
    }

    // The worker: gets its recogniser, then recognises the fed buffers in order and hands
    // every result on. A later utterance's text starts with a space, so the final texts join
    // directly into the session's text. However the session ends (stopped, replaced or failed),
    // the partial-results stream ends with it, so no reader waits for more.
    void run(const std::function<std::unique_ptr<SpeechAnalysis>()>& start) {
        // Declared outside the try block so that the failure path can release the recogniser as
        // well, before anyone hears that the session ended.
        std::unique_ptr<SpeechAnalysis> analysis;
        std::string text;
        bool hadFinal = false;
        // Every result goes to the partial stream, but only final ones are added to the text.
        // Finals "hello" and "world" are yielded as "hello" and " world" and give "hello world"; a
        // hypothesis between them is also yielded with the leading space, yet leaves the text
        // alone.
        const auto deliver = [&](const std::vector<SphinxEvent>& events) {
            for (const auto& event : events) {
                const std::string piece = hadFinal ? " " + event.text : event.text;
                partialResults->yield(piece);
                if (event.kind == SphinxEvent::Kind::final) {
                    text += piece;
                    hadFinal = true;
                }
            }
        };
        try {
            analysis = start();
            while (auto buffer = input.next()) {
                // Looked at after each buffer is taken, because a cancel can arrive while next()
                // waits or while many buffers are still queued.
                if (cancelled)
                    break;
                // One channel is enough: feedSession() has already brought the buffer to the
                // session's mono format. A buffer without channels is skipped, as front() needs
                // one to exist.
                if (!buffer->channels.empty())
                    deliver(analysis->accept(buffer->channels.front()));
            }
            if (!cancelled)
                deliver(analysis->finish());
            // The recogniser is let go before the stream ends and the result is set, so whoever
            // learns of the end can start again and find it idle in the pool.
            analysis.reset();
            partialResults->finish();
            result.set_value(std::move(text));
        } catch (...) {
            analysis.reset();
            partialResults->finish();
            // The failure travels through the promise to collect(); an exception leaving the
            // thread function would end the process.
            result.set_exception(std::current_exception());
        }
        // Set last, since resetSessionLocked() joins sessions marked done while it holds mutex_:
        // that join then waits only for the thread to return.
        done = true;
    }
};

SystemTranscriptionClientLive::Environment SystemTranscriptionClientLive::defaultEnvironment() {
    Environment environment;
    environment.systemPackRoots = {SphinxLanguagePack::systemRoot()};
    // A function, not a path: the folder is looked up at each use, so a failing lookup does not
    // stop the environment from being built.
    environment.dataFolder = [] { return AppFiles::applicationSupportDirectory(); };
    // An unreadable list costs only the downloads: packSources stays empty, while packs already on
    // disk are still found.
    try {
        environment.packSources = bundledSpeechPacks();
    } catch (const std::exception& error) {
        asrLog().error("Unreadable language pack list: %{public}s", error.what());
    }
    return environment;
}

SystemTranscriptionClientLive::SystemTranscriptionClientLive(Environment environment)
    : environment_(std::move(environment)), pool_(std::make_shared<RecognizerPool>()) {
    if (!environment_.startAnalysis) {
        // Captures the pool and not this object: a shared pointer to the object, stored in its own
        // environment, would keep it alive for good. Workers copy this function and run it on
        // their own threads.
        environment_.startAnalysis = [pool = pool_](const SphinxLanguagePack& pack) {
            return std::make_unique<SphinxAnalysis>(pool->take(pack));
        };
    }
}

SystemTranscriptionClientLive::~SystemTranscriptionClientLive() {
    // The sessions are moved out under the lock and joined after it is released, so a worker that
    // is slow to end does not keep mutex_ held.
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        if (session_)
            sessions.push_back(std::move(session_));
        for (auto& s : retired_)
            sessions.push_back(std::move(s));
        retired_.clear();
    }
    // Destroying a std::thread that is still joinable ends the process, so each worker is joined
    // before its session goes. Cancelling first spares the wait for audio still queued.
    for (auto& s : sessions) {
        s->cancel();
        s->join();
    }
}

AudioFormat SystemTranscriptionClientLive::recognizerFormat() {
    return AudioFormat{SphinxRecognizer::sampleRate, 1, AudioSampleType::int16, true};
}

SystemTranscriptionClient SystemTranscriptionClientLive::client() {
    // Most operations below share ownership, so the object lives as long as any copy of them. It
    // must itself be owned by a shared_ptr, or shared_from_this() throws.
    auto self = shared_from_this();
    SystemTranscriptionClient client;
    // Fixed answers, with no look at the disk: liveValue() hands this client out only after
    // loadsAnyPack() has found a pack that loads.
    client.isAvailable = [] { return true; };
    client.engineType = [] { return SystemASREngineType::speechTranscriber; };
    client.supportedLocales = [self] { return self->supportedLocales(); };
    client.installedLocales = [self] { return self->installedLocales(); };
    client.assetStatus = [self](const std::vector<Locale>& locales) {
        return self->assetStatus(locales);
    };
    client.downloadAsset = [self](const Locale& locale) { self->downloadAsset(locale); };
    client.releaseAsset = [self](const Locale& locale) { self->releaseAsset(locale); };
    client.maximumReservedLocales = [self] { return self->maximumReservedLocales(); };
    client.reservedLocales = [self] { return self->reservedLocales(); };
    client.transcribeFile = [self](const fs::path& file, const Locale& locale) {
        return self->transcribeFile(file, locale);
    };
    client.startStreaming = [self](const Locale& locale, std::stop_token stop) {
        return self->startStreaming(locale, std::move(stop));
    };
    client.feedBuffer = [self](AudioBuffer buffer) { self->feedBuffer(std::move(buffer)); };
    client.stopStreaming = [self] { return self->stopStreaming(); };
    client.cancelStreaming = [self] { self->cancelStreaming(); };
    client.bestAudioFormat = [self](const Locale& locale) { return self->bestAudioFormat(locale); };
    return client;
}

// The choice is made once, here: a pack added later does not turn an unavailable client that was
// already handed out into a live one.
SystemTranscriptionClient SystemTranscriptionClientLive::liveValue(Environment environment) {
    auto live = std::make_shared<SystemTranscriptionClientLive>(std::move(environment));
    if (live->loadsAnyPack())
        return live->client();
    return SystemTranscriptionClient::unavailable();
}

// Stops at the first pack that loads. One that fails is logged and the next is tried, so a single
// broken pack does not make recognition unavailable.
bool SystemTranscriptionClientLive::loadsAnyPack() {
    for (const auto& installed : installedPacks()) {
        try {
            checkLoadable(installed);
            // A system pack is proven in a child process as well: loaded here, its recogniser
            // would hold tens of megabytes in a program at rest that may never dictate with it.
            // The first session loads its own while the recording's buffers wait in their
            // stream.
            if (installed.fromSystem && !installed.pack.loadsInChildProcess()) {
                throw EngineError(
                    EngineError::Kind::modelLoadFailed,
                    "Speech language pack could not be loaded: " + installed.pack.folder.string());
            }
            return true;
        } catch (const std::exception& error) {
            asrLog().error("Language pack %{public}s does not load: %{public}s",
                           installed.locale.identifier, error.what());
        }
    }
    return false;
}

// PocketSphinx ends the process on some malformed model files. The system's packs come with
// their package; every other pack is tried in a child process once before this process loads
// it.
void SystemTranscriptionClientLive::checkLoadable(const InstalledPack& installed) {
    if (installed.fromSystem)
        return;
    {
        std::lock_guard lock(checkedMutex_);
        if (checkedPacks_.contains(installed.pack.folder))
            return;
    }
    // The trial runs without the lock, so two threads may try the same pack at once; both then
    // record the same folder, which does no harm. A failed pack is not recorded and is tried again
    // at its next use.
    if (!installed.pack.loadsInChildProcess()) {
        throw EngineError(EngineError::Kind::modelInvalid,
                          "The language pack for " + installed.locale.identifier +
                              " cannot be loaded. Please download it again.");
    }
    std::lock_guard lock(checkedMutex_);
    checkedPacks_.insert(installed.pack.folder);
}

// With `create`, a failing lookup or a folder that cannot be made throws, so an install can report
// the reason. Without it, a failed lookup counts as having no folder, and the listing goes on with
// the system's packs alone.
std::optional<fs::path> SystemTranscriptionClientLive::packsFolder(bool create) {
    if (!environment_.dataFolder)
        return std::nullopt;
    if (create) {
        const auto folder = environment_.dataFolder() / packsFolderName;
        fs::create_directories(folder);
        return folder;
    }
    try {
        return environment_.dataFolder() / packsFolderName;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<SystemTranscriptionClientLive::InstalledPack>
SystemTranscriptionClientLive::installedPacks() {
    std::vector<InstalledPack> packs;
    const auto addFrom = [&](const fs::path& root, bool fromSystem) {
        std::vector<fs::path> folders;
        // A root that cannot be opened is reported through ec and adds nothing. Moving on to the
        // next entry can still throw, which the catch takes; folders found up to then are kept.
        try {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(root, ec)) {
                // Download folders start with "." and are not packs yet.
                if (isPlainLanguageTag(entry.path().filename().string()))
                    folders.push_back(entry.path());
            }
        } catch (const fs::filesystem_error&) {
        }
        // Directory order is unspecified, and the first pack found for a locale wins below, so
        // sorting makes the winner the same on each run.
        std::sort(folders.begin(), folders.end());
        for (const auto& folder : folders) {
            auto pack = SphinxLanguagePack::inFolder(folder);
            if (!pack)
                continue;
            // Folder names are normalised here, which lets installedPack() and assetStatus()
            // compare identifiers directly.
            Locale locale(Locale(folder.filename().string()).bcp47Identifier());
            const bool seen = std::any_of(packs.begin(), packs.end(),
                                          [&](const auto& p) { return p.locale == locale; });
            if (!seen)
                packs.push_back({std::move(locale), std::move(*pack), fromSystem});
        }
    };
    // System roots go first, so a system pack hides a downloaded one for the same locale.
    for (const auto& root : environment_.systemPackRoots)
        addFrom(root, true);
    if (const auto folder = packsFolder(false))
        addFrom(*folder, false);
    return packs;
}

std::optional<SystemTranscriptionClientLive::InstalledPack>
SystemTranscriptionClientLive::installedPack(const Locale& locale) {
    // Only the requested locale needs converting, as the listed ones already hold BCP 47
    // identifiers. The disk is read at each call, so a pack removed since the last one is noticed.
    const auto id = locale.bcp47Identifier();
    for (auto& pack : installedPacks()) {
        if (pack.locale.identifier == id)
            return std::move(pack);
    }
    return std::nullopt;
}

std::vector<Locale> SystemTranscriptionClientLive::installedLocales() {
    std::vector<Locale> locales;
    for (auto& pack : installedPacks())
        locales.push_back(std::move(pack.locale));
    return locales;
}

// Lists the packs from the source list first, then installed ones not yet named, so a pack that
// only exists on this machine counts as supported too.
std::vector<Locale> SystemTranscriptionClientLive::supportedLocales() {
    std::vector<Locale> locales;
    const auto add = [&](const Locale& locale) {
        Locale bcp47(locale.bcp47Identifier());
        if (std::find(locales.begin(), locales.end(), bcp47) == locales.end())
            locales.push_back(std::move(bcp47));
    };
    for (const auto& source : environment_.packSources)
        add(source.locale);
    for (const auto& locale : installedLocales())
        add(locale);
    return locales;
}

std::vector<SystemASRLocaleStatus> SystemTranscriptionClientLive::assetStatus(
    const std::vector<Locale>& locales) {
    // Both lists are fetched once, ahead of the loop, so the disk reads do not grow with the
    // number of locales asked about.
    const auto supported = supportedLocales();
    const auto installed = installedLocales();
    const auto holds = [](const std::vector<Locale>& list, const std::string& id) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Locale& l) { return l.identifier == id; });
    };
    std::vector<SystemASRLocaleStatus> statuses;
    statuses.reserve(locales.size());
    for (const auto& locale : locales) {
        const auto id = locale.bcp47Identifier();
        // Installed is asked first because the supported list contains the installed locales as
        // well; the other order would report them as still to download.
        const auto status = holds(installed, id)   ? SystemASRAssetStatus::installed
                            : holds(supported, id) ? SystemASRAssetStatus::supported
                                                   : SystemASRAssetStatus::unsupported;
        // The pair carries the locale as the caller wrote it; the normalised identifier serves
        // only the comparison.
        statuses.emplace_back(locale, status);
    }
    return statuses;
}

// Opens the stored list anew for each call and throws without a data folder. reservedLocales() and
// releaseAsset() catch that and treat it as nothing reserved; reserve() lets it through.
Shared<SpeechPackReservations> SystemTranscriptionClientLive::reservations() {
    if (!environment_.dataFolder)
        throw std::runtime_error("There is no data folder to keep language pack reservations in");
    return Shared<SpeechPackReservations>::fileStorage(
        environment_.dataFolder() / speechPackReservationsFileName, {},
        speechPackReservationsCodec());
}

std::vector<Locale> SystemTranscriptionClientLive::reservedLocales() {
    std::vector<Locale> locales;
    try {
        for (auto& id : reservations().get().reservedLocales)
            locales.emplace_back(std::move(id));
    } catch (const std::exception&) {
    }
    return locales;
}

// The search, the limit and the append share one lock, so two callers cannot both take the last
// place. A locale already listed succeeds even when the list is full: with a maximum of 2 and "de"
// and "fr" held, "fr" gives true and "it" gives false.
bool SystemTranscriptionClientLive::reserve(const Locale& locale) {
    const auto id = locale.bcp47Identifier();
    const int maximum = environment_.maximumReservedLocales;
    return reservations().withLock([&](SpeechPackReservations& value) {
        auto& list = value.reservedLocales;
        if (std::find(list.begin(), list.end(), id) != list.end())
            return true;
        if (static_cast<int>(list.size()) >= maximum)
            return false;
        list.push_back(id);
        return true;
    });
}

void SystemTranscriptionClientLive::downloadAsset(const Locale& locale) {
    asrLog().info("Reserving locale: %{public}s", locale.identifier);
    reserve(locale);
    // One download at a time, so two requests for a pack never race to put it in place.
    std::lock_guard downloading(downloadMutex_);
    // Asked only once downloadMutex_ is held: a request that waited while another installed the
    // same pack finds it here and downloads nothing.
    if (installedPack(locale)) {
        asrLog().info("Asset already installed for locale: %{public}s", locale.identifier);
        return;
    }
    const auto id = locale.bcp47Identifier();
    const auto source =
        std::find_if(environment_.packSources.begin(), environment_.packSources.end(),
                     [&](const SpeechPackSource& s) { return s.locale.bcp47Identifier() == id; });
    // A source that is listed but offers no download is treated like one that is not listed.
    if (source == environment_.packSources.end() || !source->downloadable())
        throw std::runtime_error("No language pack can be downloaded for " + id + ".");
    asrLog().info("Downloading asset for locale: %{public}s", locale.identifier);
    installPack(*source);
    asrLog().info("Asset installed for locale: %{public}s", locale.identifier);
}

// Downloads into a temporary folder, checks the pack there and only then moves it to its final
// name, so installedPacks() does not see a half-finished one. Runs under the downloadMutex_ its
// caller holds.
void SystemTranscriptionClientLive::installPack(const SpeechPackSource& source) {
    if (!environment_.download)
        throw std::runtime_error("Language packs cannot be downloaded here.");
    const auto id = source.locale.bcp47Identifier();
    const auto root = *packsFolder(true);
    const auto destination = root / id;
    // Beside the destination, so the finished pack moves into place in one rename.
    const auto temporary = root / (".download-" + id + "-" + Uuid::random().string());
    fs::create_directory(temporary);
    try {
        environment_.download(source, temporary);
        const auto pack = SphinxLanguagePack::inFolder(temporary);
        if (!pack) {
            throw std::runtime_error("The language pack downloaded for " + id +
                                     " is incomplete: it needs an acoustic model, a language "
                                     "model and a dictionary.");
        }
        if (!pack->loadsInChildProcess()) {
            throw std::runtime_error("The language pack downloaded for " + id +
                                     " cannot be loaded.");
        }
        // What is there is no complete pack (it would have counted as installed).
        fs::remove_all(destination);
        // A directory cannot be renamed onto one that still has content, which is why the old
        // folder goes first.
        fs::rename(temporary, destination);
        // The pack has just passed its trial under the temporary name, so its final folder is
        // recorded as checked and checkLoadable() need not start another child process.
        std::lock_guard lock(checkedMutex_);
        checkedPacks_.insert(destination);
    } catch (...) {
        // The form that does not throw: a failed clean-up must not take the place of the error
        // being passed on.
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw;
    }
}

// Gives up the reservation only. The pack's files stay on disk, so the locale still counts as
// installed afterwards.
void SystemTranscriptionClientLive::releaseAsset(const Locale& locale) {
    asrLog().info("Releasing locale: %{public}s", locale.identifier);
    const auto id = locale.bcp47Identifier();
    try {
        reservations().withLock(
            [&](SpeechPackReservations& value) { std::erase(value.reservedLocales, id); });
    } catch (const std::exception&) {
        // Without a data folder nothing was reserved.
    }
}

std::string SystemTranscriptionClientLive::transcribeFile(const fs::path& file,
                                                          const Locale& locale) {
    asrLog().info("Starting batch transcription, locale=%{public}s", locale.identifier);
    const auto started = std::chrono::steady_clock::now();
    const auto pack = installedPack(locale);
    if (!pack) {
        asrLog().error("Asset evicted for locale %{public}s, prompting re-download",
                       locale.identifier);
        throw SystemASRError(SystemASRError::Code::assetEvicted);
    }
    // Read before a recogniser is taken, so an unreadable file costs no pack load and no
    // recogniser sits idle while a long recording is decoded.
    const auto samples = readRecording(file);
    checkLoadable(*pack);
    // Works on a recogniser of its own and takes no session lock, so a running streaming session
    // is left alone.
    const auto recognizer = pool_->take(pack->pack);
    const auto text = recognizer->recognize(samples);
    asrLog().info("Batch transcription completed: %ld chars in %ss", characterCount(text),
                  secondsSinceText(started));
    return text;
}

// Runs in three steps: end the old session under the lock, find and check the pack without it, as
// that may be slow, then put the new session in place under it again. The stop request is checked
// in both locked steps. A start that fails after the first has already ended the session before
// it.
SystemASRStreamingSession SystemTranscriptionClientLive::startStreaming(const Locale& locale,
                                                                        std::stop_token stop) {
    const auto abandoned = [] {
        return std::runtime_error("The streaming session's start was cancelled");
    };
    {
        // Checked together with ending the running session: a start that was cancelled never
        // ends the session of a start that came after it.
        std::lock_guard lock(mutex_);
        if (stop.stop_requested())
            throw abandoned();
        resetSessionLocked();
    }
    asrLog().info("Starting streaming session, locale=%{public}s", locale.identifier);
    const auto pack = installedPack(locale);
    if (!pack) {
        asrLog().error("Asset evicted for locale %{public}s, prompting re-download",
                       locale.identifier);
        throw SystemASRError(SystemASRError::Code::assetEvicted);
    }
    const auto format = bestAudioFormat(locale);
    if (!format)
        throw SystemASRError(SystemASRError::Code::noCompatibleAudioFormat);
    checkLoadable(*pack);
    auto session = std::make_shared<Session>();
    session->format = *format;
    // The recogniser is got on the worker: the first session of the process loads it, which
    // takes a while, and the recording's buffers wait in the input meanwhile instead of the
    // start (and the stop that may follow it at once) waiting for the load.
    session->worker = std::thread([s = session.get(), start = environment_.startAnalysis,
                                   pack = pack->pack] { s->run([&] { return start(pack); }); });
    // The stream is shared with the caller, so a reader can still empty it after the session
    // itself is gone.
    SystemASRStreamingSession handed{session->partialResults, *format};
    // The functions handed out hold weak pointers, so keeping them keeps neither the client nor
    // the session alive. A session that is gone locks to null, which feedSession() answers with
    // noActiveSession, finishSession() with "" and cancelSession() by doing nothing.
    const auto weakSelf = weak_from_this();
    const auto weak = std::weak_ptr<Session>(session);
    handed.feed = [weakSelf, weak](AudioBuffer buffer) {
        const auto self = weakSelf.lock();
        if (!self)
            throw SystemASRError(SystemASRError::Code::noActiveSession);
        self->feedSession(weak.lock(), std::move(buffer));
    };
    handed.finish = [weakSelf, weak] {
        const auto self = weakSelf.lock();
        return self ? self->finishSession(weak.lock()) : std::string();
    };
    handed.cancel = [weakSelf, weak] {
        if (const auto self = weakSelf.lock()) {
            self->cancelSession(weak.lock());
        }
    };
    {
        std::lock_guard lock(mutex_);
        if (stop.stop_requested()) {
            // Cancelled while it loaded: the session it made ends unused, and whatever runs
            // now (a later start's) stays.
            session->cancel();
            // Set aside, not joined: its worker may still be loading a pack, and mutex_ is held
            // here. A later reset or the destructor joins it.
            retired_.push_back(std::move(session));
            throw abandoned();
        }
        // A start that ran meanwhile is replaced as well: the later call wins.
        resetSessionLocked();
        session_ = std::move(session);
    }
    asrLog().info("Streaming session started, format=%{public}@", describe(*format));
    return handed;
}

// The answer may be out of date as soon as the lock is released, so feedSession(), finishSession()
// and cancelSession() compare it with session_ again under their own lock.
std::shared_ptr<SystemTranscriptionClientLive::Session>
SystemTranscriptionClientLive::currentSession() const {
    std::lock_guard lock(mutex_);
    return session_;
}

void SystemTranscriptionClientLive::feedBuffer(AudioBuffer buffer) {
    feedSession(currentSession(), std::move(buffer));
}

void SystemTranscriptionClientLive::feedSession(const std::shared_ptr<Session>& session,
                                                AudioBuffer buffer) {
    // Held through the conversion and the yield: buffers enter the input in the order they were
    // converted, and none slips in after finishSession() has taken the session away.
    std::lock_guard lock(mutex_);
    if (!session || session_ != session)
        throw SystemASRError(SystemASRError::Code::noActiveSession);
    if (buffer.format == session->format) {
        session->input.yield(std::move(buffer));
        return;
    }
    // The converter is kept while the input format stays the same. Buffers in formats A, A, B, A,
    // all different from the session's, make three converters.
    if (!converter_ || !(converter_->inputFormat() == buffer.format)) {
        converter_.reset();
        converter_.emplace(buffer.format, session->format);
        ++convertersMade_;
    }
    session->input.yield(converter_->convert(buffer));
}

std::string SystemTranscriptionClientLive::stopStreaming() {
    if (const auto session = currentSession())
        return finishSession(session);
    // With no session running, the stop is still logged and collect() answers "".
    asrLog().info("Stopping streaming session");
    return collect(nullptr);
}

std::string SystemTranscriptionClientLive::finishSession(const std::shared_ptr<Session>& session) {
    {
        std::lock_guard lock(mutex_);
        if (!session || session_ != session) {
            // Cancelled or replaced: its text went with it.
            return "";
        }
        asrLog().info("Stopping streaming session");
        // Emptying session_ under the lock means only one caller gets to collect; a second stop
        // finds no match and answers "". That matters because a promise gives out its future only
        // once.
        session_.reset();
        converter_.reset();
    }
    return collect(session);
}

std::string SystemTranscriptionClientLive::collect(const std::shared_ptr<Session>& session) {
    std::string text;
    if (session) {
        // Ends the input without setting `cancelled`, so the worker still recognises everything
        // queued before the join returns. No lock is held meanwhile, which lets cancelSession()
        // cut the wait short.
        session->input.finish();
        session->join();
        try {
            // The worker has filled the promise before it ended, so this does not wait. A stored
            // failure is rethrown here, logged, and leaves the text empty.
            text = session->result.get_future().get();
        } catch (const std::exception& error) {
            asrLog().error("Result collection failed: %s", std::string(error.what()));
        }
    }
    asrLog().info("Streaming session stopped: %ld chars", characterCount(text));
    return text;
}

void SystemTranscriptionClientLive::cancelSession(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mutex_);
    if (!session) {
        return;
    }
    if (session_ == session) {
        asrLog().info("Cancelling streaming session");
        // The worker drops what is left of its input and ends by itself; the next start or
        // the client's end joins it.
        resetSessionLocked();
        return;
    }
    // Being finished by its stop: whatever it still holds is no longer wanted.
    session->cancel();
}

// Passes on the session it saw, so one started between the two calls is not cancelled in its
// place.
void SystemTranscriptionClientLive::cancelStreaming() {
    cancelSession(currentSession());
}

// The caller must hold mutex_. The running session is cancelled and set aside, not joined, because
// its worker may be in the middle of a load or a buffer. The converter goes with it, so the next
// session makes its own.
void SystemTranscriptionClientLive::resetSessionLocked() {
    converter_.reset();
    if (session_) {
        session_->cancel();
        retired_.push_back(std::move(session_));
    }
    // Replaced sessions end by themselves; join those that have.
    std::erase_if(retired_, [](const std::shared_ptr<Session>& s) {
        if (!s->done)
            return false;
        s->join();
        return true;
    });
}

// The locale plays no part: all packs are fed the same format, so the result is never empty here.
std::optional<AudioFormat> SystemTranscriptionClientLive::bestAudioFormat(const Locale&) {
    return recognizerFormat();
}

// Counts over the life of the object, across sessions; a reset drops the converter but not the
// count.
int SystemTranscriptionClientLive::convertersMade() const {
    std::lock_guard lock(mutex_);
    return convertersMade_;
}

// True only of the moment of the call: another thread may start or end a session right after the
// lock is released.
bool SystemTranscriptionClientLive::hasActiveSession() const {
    std::lock_guard lock(mutex_);
    return session_ != nullptr;
}

}  // namespace dictova
