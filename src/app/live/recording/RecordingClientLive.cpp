/*
 * Records the microphone to a WAV file, feeds levels and sample buffers to live consumers, and
 * quiets other audio meanwhile. A start ends any earlier stream, deletes the old file and opens a
 * stream whose callback writes the new one; a stop closes the file and moves the audio to a name
 * of its own. Pausing and muting run as queued steps tagged with a session id, so a late step can
 * tell that its recording is over. The stop takes what those steps changed and queues the undoing.
 * Device watching has a connection and a lock of its own.
 */
#include "app/live/recording/RecordingClientLive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/common/SerialQueue.h"
#include "core/files/AppFiles.h"
#include "core/files/FileDescriptor.h"
#include "core/log/DictovaLog.h"
#include "core/values/Uuid.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/PulseRecordStream.h"
#include "platform/audio/WavFileWriter.h"
#include "platform/dbus/MprisPlayers.h"

namespace dictova {

namespace fs = std::filesystem;

namespace {

// At 48000 Hz, 4096 frames are about 85 ms of sound.
constexpr std::size_t chunkFrames = 4096;
// Age at which the device cache is dropped as a whole, counted from its last clearing and not from
// its last use.
constexpr auto deviceCacheWindow = std::chrono::seconds(300);
constexpr int pauseFailureLimit = 3;

// Why a start failed. Never leaves the recorder: it is logged.
class RecorderPreparationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

fs::path workingFileName() {
    return "recording.wav";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += MprisPlayers::displayName(name);
    }
    return text;
}

// Two decimals for the log: 0.5 gives "0.50". snprintf cuts off what would not fit the buffer.
std::string formatVolume(double volume) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", volume);
    return text;
}

// Where the recorder works; `temporary` when it was made for this run alone and goes at quit.
struct WorkingFolder {
    fs::path path;
    bool temporary = false;
};

// Declared here because the recorder's constructor needs it; the definition stands at the end, in
// the same unnamed namespace.
WorkingFolder makeWorkingFolder();

fs::filesystem_error folderError(const char* what, const fs::path& path, int error) {
    return fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Copies `from` to a new file `to`; neither end follows a symbolic link.
void copyFile(const fs::path& from, const fs::path& to) {
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0) {
        // The file can be missing because no recording was made or because an earlier stop has
        // taken it: persistRecordingLocked deletes the working file after copying it.
        if (errno == ENOENT) {
            throw RecorderPreparationError("The recording is missing on disk");
        }
        throw folderError("Could not open the recording", from, errno);
    }
    struct stat facts {};
    // Asked of the open descriptor, so the answer is about the very file that is read below, even
    // if the name is given to another one meanwhile.
    if (::fstat(source.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        throw RecorderPreparationError("The recording is not a regular file");
    }
    // O_EXCL makes this fail when the name exists already, and mode 0600 leaves the copy to the
    // user alone.
    FileDescriptor target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0) {
        throw folderError("Could not create the copy", to, errno);
    }
    std::vector<char> block(1 << 16);
    for (;;) {
        const ssize_t got = ::read(source.get(), block.data(), block.size());
        // A signal can interrupt a read before it has delivered anything; such a read is repeated
        // and not taken for an error.
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw folderError("Could not read the recording", from, errno);
        }
        if (got == 0) {
            break;
        }
        // A read may deliver less than a full block, and what lies behind `got` is left over from
        // an earlier round, so only that many bytes are written.
        writeAll(target.get(), std::string_view(block.data(), static_cast<std::size_t>(got)), to);
    }
    // Closed by hand because some file systems report a failed write only at close, and a
    // destructor could not pass that on. release() gives the descriptor up first, so it is not
    // closed a second time.
    if (::close(target.release()) != 0) {
        throw folderError("Could not write the copy", to, errno);
    }
}

// What the tap hands on, captured when the stream starts; the sound server's thread touches
// nothing else of the recorder.
struct Tap {
    std::unique_ptr<WavFileWriter> file;
    std::shared_ptr<MeterStream> meter;
    std::shared_ptr<AudioBufferStream> buffers;
    AudioFormat format;

    void handle(std::span<const float> interleaved, bool isTail) {
        file->write(interleaved);  // a failed write loses the frames for the file only
        if (isTail) {
            // The rest at stop is shorter than a buffer; consumers get whole buffers only.
            return;
        }
        const std::size_t channels = format.channelCount;
        // Needs at least one channel, for this division and for front() below; the start ensures
        // it by falling back to mono when the source reports zero.
        const std::size_t frames = interleaved.size() / channels;
        AudioBuffer buffer;
        buffer.format = format;
        buffer.channels.assign(channels, std::vector<float>(frames));
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < channels; ++c) {
                // Sorts the interleaved samples by channel: with two channels, frame 3 of channel
                // 1 is interleaved[3 * 2 + 1], the element at index 7.
                buffer.channels[c][i] = interleaved[i * channels + c];
            }
        }
        // Computed before the buffer is moved away below. The first channel alone sets the level,
        // so sound on a second channel does not move the meter.
        const Meter level = Meter::fromSamples(buffer.channels.front());
        buffers->yield(std::move(buffer));
        meter->yield(level);
    }
};

struct SavedVolume {
    std::string sink;  // the sink that was muted: the restore goes there
    PulseSinkVolume volume;
};

// What one recording paused or muted, handed from the stop to the restore.
struct MediaState {
    std::vector<std::string> pausedPlayers;
    std::optional<SavedVolume> previousVolume;

    bool empty() const { return pausedPlayers.empty() && !previousVolume; }
};

// Facts about one source, kept by its name. A monitor or a source without a description is
// remembered as well: it is not offered, and need not be examined again until the cache is
// dropped.
struct CachedDevice {
    bool hasInput = false;
    std::optional<std::string> name;
};

}  // namespace

// Must be owned by a shared_ptr, since post relies on weak_from_this() and would otherwise drop
// its steps. Methods ending in Locked expect actor_ to be held; the mutex is not recursive, so
// they must not call the public methods that lock it.
class RecordingClientLive::Recorder : public std::enable_shared_from_this<Recorder> {
  public:
    // A folder given in the options is made absolute and never counts as temporary, so cleanup
    // deletes the working file in it but leaves the folder.
    explicit Recorder(Options options)
        : options_(std::move(options)),
          clock_(options_.clock ? options_.clock : std::make_shared<ContinuousClock>()),
          workingFolder_(options_.workingFolder
                             ? WorkingFolder{fs::absolute(*options_.workingFolder), false}
                             : makeWorkingFolder()),
          recordingURL_(workingFolder_.path / workingFileName()),
          meterStream_(std::make_shared<MeterStream>()),
          bufferStream_(std::make_shared<AudioBufferStream>()) {}

    // Ends the stream and closes the file. Undoing a pause or a mute is not done here; cleanup has
    // to run first for that.
    ~Recorder() {
        std::lock_guard lock(actor_);
        stopEngineLocked();
    }

    const fs::path& recordingURL() const { return recordingURL_; }
    void waitForTasks() { tasks_.waitUntilIdle(); }

    // MARK: Recording

    void startRecording() {
        std::lock_guard lock(actor_);
        checkInputDeviceMuteLocked();
        const Uuid session = Uuid::random();
        // Set under the lock before a step is posted. The step needs the same lock for its check,
        // so it finds its own session current unless the start failed or a stop or a newer start
        // came first.
        sessionID_ = session;
        switch (options_.settings().recordingAudioBehavior) {
            case RecordingAudioBehavior::pauseMedia:
                post([session](Recorder& recorder) { recorder.pauseTask(session); });
                break;
            case RecordingAudioBehavior::mute:
                post([session](Recorder& recorder) { recorder.muteTask(session); });
                break;
            case RecordingAudioBehavior::doNothing:
                break;
        }
        const std::string source = selectInputDeviceLocked();
        try {
            configureAndStartEngineLocked(source);
        } catch (const std::exception& error) {
            DictovaLog::recording().error("Failed to start recording: %s", error.what());
            // A step posted above is still waiting for the lock; with the session gone it will
            // pause or mute nothing. The caller is not told of the failure, and the next stop
            // finds the engine idle.
            sessionID_.reset();
            return;
        }
        DictovaLog::recording().notice("Recording started (PulseAudio, rate=%fHz)",
                                       engineFormat_ ? engineFormat_->sampleRate : 0.0);
    }

    fs::path stopRecording() {
        MediaState media;
        fs::path result;
        {
            std::lock_guard lock(actor_);
            const bool hadEngine = stream_ != nullptr;
            // Must come before the copy below: the last samples may still be on their way to the
            // file, and a file copied while open could lack them.
            stopEngineLocked();
            // From here on, a pause step still talking to the players finds its session ended and
            // resumes them itself.
            sessionID_.reset();
            if (hadEngine) {
                DictovaLog::recording().notice("Recording stopped");
            } else {
                DictovaLog::recording().notice("stopRecording() called while engine was idle");
            }
            // The answer when the copy fails: the working file's path, whether or not a file is
            // there. The next start deletes that file, so it has to be used before then.
            result = recordingURL_;
            try {
                result = persistRecordingLocked();
            } catch (const std::exception& error) {
                DictovaLog::recording().error("Failed to copy recording: %s", error.what());
            }
            // Taken and cleared in one step: a newer recording's pause or mute is never
            // undone by this restore, and never cleared by it either.
            media = takeMediaStateLocked();
        }
        if (!media.empty()) {
            // Goes into the same queue as the pause and mute steps. A start that follows this stop
            // queues its steps behind the restore, so its mute reads the restored volume and not
            // the silence.
            post([media = std::move(media)](Recorder& recorder) { recorder.restore(media); });
        }
        return result;
    }

    void cleanup() {
        MediaState media;
        {
            std::lock_guard lock(actor_);
            sessionID_.reset();
            stopEngineLocked();
            engineFormat_.reset();
            removeWorkingFolderLocked();
            DictovaLog::recording().notice("RecordingClient cleaned up");
        }
        // A pause step still running sees its session ended and resumes what it paused; then
        // whatever the last recording left paused or muted is undone before the program ends.
        tasks_.waitUntilIdle();
        {
            std::lock_guard lock(actor_);
            media = takeMediaStateLocked();
        }
        // Called directly instead of posted, so the undoing has been attempted by the time cleanup
        // returns. The lock is free again here, as restore takes it for the volume.
        restore(media);
    }

    void warmUpRecorder() {
        DictovaLog::recording().debug("warmUpRecorder called (no-op with PulseAudio)");
    }

    bool requestMicrophoneAccess() {
        std::lock_guard lock(actor_);
        try {
            // Reaching the sound server is the whole test; no stream is opened.
            connectionLocked();
            return true;
        } catch (const PulseError& error) {
            DictovaLog::recording().error("Microphone unavailable: %s", error.what());
            return false;
        }
    }

    // Needs no lock: the pointer is const, and one meter stream serves all recordings, unlike the
    // buffer stream, which is replaced at a start.
    std::shared_ptr<MeterStream> observeAudioLevel() const { return meterStream_; }

    std::shared_ptr<AudioBufferStream> observeAudioBuffers() {
        std::lock_guard lock(actor_);
        // Ask after the start: a start finishes the stream that was current before it, even one
        // handed out before the first recording, and puts a new one in its place.
        return bufferStream_;
    }

    std::optional<AudioFormat> currentInputFormat() {
        // A stop leaves the last format in place; cleanup and the beginning of a new start clear
        // it.
        std::lock_guard lock(actor_);
        return engineFormat_;
    }

    // MARK: Devices

    std::vector<AudioInputDevice> getAvailableInputDevices() {
        std::lock_guard lock(actor_);
        const auto now = clock_->now();
        // Strictly greater: after a clearing at second 0, a call at second 300 still uses the
        // cache and the first one after that clears it.
        if (!lastDeviceCheck_ || now - *lastDeviceCheck_ > deviceCacheWindow) {
            deviceCache_.clear();
            lastDeviceCheck_ = now;
        }
        std::vector<AudioInputDevice> devices;
        // The list itself is fetched at each call and only the facts about a source are cached. An
        // unplugged device is therefore gone at once, while a renamed one can keep its old name
        // until the cache is dropped.
        for (const auto& source : listSourcesLocked()) {
            auto cached = deviceCache_.find(source.name);
            if (cached == deviceCache_.end()) {
                CachedDevice facts;
                // A monitor source carries what an output plays, so it is no microphone.
                facts.hasInput = !source.isMonitor;
                if (facts.hasInput && !source.description.empty()) {
                    facts.name = source.description;
                }
                cached = deviceCache_.emplace(source.name, facts).first;
            }
            if (cached->second.hasInput && cached->second.name) {
                devices.push_back({source.name, *cached->second.name});
            }
        }
        return devices;
    }

    std::optional<std::string> getDefaultInputDeviceName() {
        std::lock_guard lock(actor_);
        const auto device = defaultSourceLocked();
        if (!device) {
            return std::nullopt;
        }
        // Used whatever its age, since expiry is checked only when the devices are listed. An
        // entry without input or name is passed over and the server asked instead.
        if (auto cached = deviceCache_.find(*device);
            cached != deviceCache_.end() && cached->second.hasInput && cached->second.name) {
            return cached->second.name;
        }
        try {
            const auto source = connectionLocked()->source(*device);
            if (!source || source->description.empty()) {
                return std::nullopt;
            }
            deviceCache_[*device] = CachedDevice{true, source->description};
            return source->description;
        } catch (const PulseError& error) {
            DictovaLog::recording().error("Failed to fetch device name: %s", error.what());
            return std::nullopt;
        }
    }

    std::shared_ptr<AudioInputDeviceChangeStream> observeInputDeviceChanges() {
        auto stream = std::make_shared<AudioInputDeviceChangeStream>();
        std::lock_guard lock(changes_.mutex);
        try {
            // One connection serves all subscribers. If it was lost, the next call makes a new
            // one, and earlier subscribers still in the list receive its events too.
            if (!changes_.connection || !changes_.connection->isReady()) {
                changes_.connection.reset();
                auto connection = PulseConnection::connect(options_.soundServer);
                // Subscribed before the connection is stored: if this throws, the member stays
                // empty and the next call tries again.
                subscribe(*connection);
                changes_.connection = std::move(connection);
            }
        } catch (const PulseError& error) {
            DictovaLog::recording().error("Failed to watch input devices: %s", error.what());
            // The caller gets a stream that has already ended instead of an exception, and it is
            // not added to the subscribers.
            stream->finish();
            return stream;
        }
        // The list holds it weakly, so dropping the returned stream is enough to unsubscribe.
        changes_.subscribers.push_back(stream);
        return stream;
    }

  private:
    // Queues a step without prolonging the recorder's life: if the recorder is gone when the
    // step's turn comes, nothing happens. While a step runs, the locked pointer keeps the recorder
    // alive.
    template <class F>
    void post(F step) {
        tasks_.post([weak = weak_from_this(), step = std::move(step)] {
            if (auto recorder = weak.lock()) {
                step(*recorder);
            }
        });
    }

    std::shared_ptr<PulseConnection> connectionLocked() {
        // Replaces a lost connection at its next use. The old one is let go first, so a connect
        // that throws leaves the member empty instead of pointing at a dead connection.
        if (!connection_ || !connection_->isReady()) {
            connection_.reset();
            connection_ = PulseConnection::connect(options_.soundServer);
        }
        return connection_;
    }

    std::vector<PulseSourceInfo> listSourcesLocked() {
        try {
            return connectionLocked()->sources();
        } catch (const PulseError& error) {
            DictovaLog::recording().error("Failed to list audio devices: %s", error.what());
            // An unreachable server looks like one without devices; selectInputDeviceLocked then
            // treats the selected microphone as missing and turns to the default.
            return {};
        }
    }

    std::optional<std::string> defaultSourceLocked() {
        try {
            auto name = connectionLocked()->serverInfo().defaultSourceName;
            if (name.empty()) {
                DictovaLog::recording().error("Failed to get default input device: %s",
                                              "the sound server has none");
                return std::nullopt;
            }
            return name;
        } catch (const PulseError& error) {
            DictovaLog::recording().error("Failed to get default input device: %s", error.what());
            return std::nullopt;
        }
    }

    // A microphone muted at the server records silence; unmute the selected and the default
    // source when they are.
    void checkInputDeviceMuteLocked() {
        std::vector<std::string> devices;
        const auto selected = options_.settings().selectedMicrophoneID;
        if (selected && !selected->empty()) {
            devices.push_back(*selected);
        }
        // The default source is looked at as well, because the recording falls back to it when the
        // selected one is missing. It is added only if it differs, so no device is checked twice.
        if (auto fallback = defaultSourceLocked();
            fallback && (devices.empty() || devices.front() != *fallback)) {
            devices.push_back(*fallback);
        }
        for (const auto& device : devices) {
            std::optional<PulseSourceInfo> source;
            try {
                source = connectionLocked()->source(device);
            } catch (const PulseError&) {
                // A device that cannot be looked up is passed over: this check prepares the
                // recording and must not prevent it.
                continue;
            }
            if (!source || !source->mute) {
                continue;
            }
            DictovaLog::recording().error(
                "⚠️ Input device %s is MUTED at Core Audio level! This causes silent "
                "recordings.",
                device);
            try {
                connectionLocked()->setSourceMute(device, false);
                DictovaLog::recording().error(
                    "Input device %s was muted at device level - automatically unmuted", device);
            } catch (const PulseError& error) {
                DictovaLog::recording().error("Failed to unmute input device %s: %s", device,
                                              error.what());
            }
        }
    }

    // The source to record: the selected microphone while it exists, else the default one.
    // The system's default source is never changed.
    std::string selectInputDeviceLocked() {
        std::optional<std::string> selection;
        if (const auto selected = options_.settings().selectedMicrophoneID;
            selected && !selected->empty()) {
            const auto sources = listSourcesLocked();
            const bool present = std::any_of(sources.begin(), sources.end(), [&](const auto& s) {
                // The name alone is not enough; a monitor is turned down even when it is the
                // selected source.
                return s.name == *selected && !s.isMonitor;
            });
            if (present) {
                selection = *selected;
            } else {
                DictovaLog::recording().notice("Selected device %s missing; using system default",
                                               *selected);
            }
        }
        const auto current = defaultSourceLocked();
        if (!selection) {
            DictovaLog::recording().debug("Using system default microphone");
            // With no default known the name is empty, and configureAndStartEngineLocked then
            // looks up the server's own default.
            return current.value_or("");
        }
        // Affects the log only; the selected source is returned either way.
        if (current == selection) {
            DictovaLog::recording().debug(
                "Device %s already set as default, skipping setInputDevice()", *selection);
        }
        return *selection;
    }

    void configureAndStartEngineLocked(const std::string& source) {
        // Ends a recording that is still running, so its callback no longer writes when the
        // working file is deleted and made anew below.
        stopEngineLocked();
        // The call above has finished the old stream, so the consumers of this recording need a
        // new one.
        bufferStream_ = std::make_shared<AudioBufferStream>();
        engineFormat_.reset();

        auto connection = connectionLocked();
        // "@DEFAULT_SOURCE@" is PulseAudio's own name for whichever source is the default.
        const auto info = connection->source(source.empty() ? "@DEFAULT_SOURCE@" : source);
        PulseRecordStream::Format format;
        // The source's own rate and channel count are taken over. An unknown source, or a zero in
        // either, gives 48000 Hz mono instead, which keeps the channel count above zero for the
        // tap.
        if (info && info->rate > 0 && info->channels > 0) {
            format = {info->rate, info->channels, info->channelMap};
        } else {
            DictovaLog::recording().error("Hardware format invalid (rate=%f); using 48kHz fallback",
                                          info ? static_cast<double>(info->rate) : 0.0);
            format = {48000, 1, std::nullopt};
        }
        engineFormat_ = AudioFormat{static_cast<double>(format.rate), format.channels,
                                    AudioSampleType::float32, false};

        // The previous recording must go: a start that cannot remove it fails, so an old
        // dictation is never transcribed and pasted again.
        if (::unlink(recordingURL_.c_str()) != 0 && errno != ENOENT) {
            throw RecorderPreparationError("Could not remove the previous recording: " +
                                           std::string(std::strerror(errno)));
        }
        // Completed before the stream is started, because the sound server's thread may call it
        // before start has returned. The callback holds a share of its own, so the tap lives as
        // long as the callback does.
        auto tap = std::make_shared<Tap>();
        tap->file = std::make_unique<WavFileWriter>(recordingURL_, format.rate, format.channels);
        tap->meter = meterStream_;
        tap->buffers = bufferStream_;
        tap->format = *engineFormat_;
        try {
            stream_ = PulseRecordStream::start(
                connection, source, format, chunkFrames,
                [tap](std::span<const float> samples, bool isTail) {
                    tap->handle(samples, isTail);
                },
                // What was recorded so far stays in the file; the stop hands it over as usual.
                [](const std::string& reason) {
                    DictovaLog::recording().error(
                        "Recording interrupted: the sound server ended the stream (%s)", reason);
                });
        } catch (const PulseError&) {
            engineFormat_.reset();
            throw;
        }
        // Kept so that stopEngineLocked can close the file.
        tap_ = std::move(tap);
    }

    // May be called with nothing running, as a start and the destructor do. The order matters: the
    // stream stops first, so that its remaining samples reach a file that is still open; then the
    // file is closed and the buffer stream finished.
    void stopEngineLocked() {
        if (stream_) {
            stream_->stop();
            stream_.reset();
        }
        if (tap_) {
            tap_->file->close();
            tap_.reset();
        }
        // Can hit the same stream more than once: a stop finishes it, and the next start does so
        // again before replacing it.
        bufferStream_->finish();
    }

    // At quit: the working file goes, and a folder made for this run only goes with it once
    // nothing else is left in it (a recording still waiting to be kept stays).
    void removeWorkingFolderLocked() {
        ::unlink(recordingURL_.c_str());
        // rmdir refuses a folder that still has entries, so the call is itself the test for
        // emptiness.
        if (workingFolder_.temporary && ::rmdir(workingFolder_.path.c_str()) != 0 &&
            errno != ENOENT) {
            DictovaLog::recording().notice("Kept the recording folder %{private}s: %{public}s",
                                           workingFolder_.path, std::strerror(errno));
        }
    }

    fs::path persistRecordingLocked() {
        // A fresh UUID in the name lets several finished recordings wait side by side, for example
        // when a new one starts before the last has been taken.
        const fs::path destination =
            recordingURL_.parent_path() /
            (std::string(AppFiles::waitingRecordingPrefix) + Uuid::random().string() + ".wav");
        // Nothing is expected under a random name, so ENOENT is the normal outcome. A leftover has
        // to go because copyFile refuses an existing target.
        if (::unlink(destination.c_str()) != 0 && errno != ENOENT) {
            throw folderError("Could not replace", destination, errno);
        }
        try {
            copyFile(recordingURL_, destination);
        } catch (...) {
            ::unlink(destination.c_str());  // no half copy is left behind
            throw;
        }
        // The copy is the dictation's only audio from here on: whoever takes it keeps it in
        // Recordings or deletes it, and no second copy waits here for the next recording.
        ::unlink(recordingURL_.c_str());
        return destination;
    }

    // MARK: Media

    bool isCurrentSessionLocked(const Uuid& session) const { return sessionID_ == session; }

    // The exchanges leave both members empty, so a paused player or a saved volume is handed out
    // for undoing once only.
    MediaState takeMediaStateLocked() {
        MediaState media;
        media.pausedPlayers = std::exchange(pausedPlayers_, {});
        media.previousVolume = std::exchange(previousVolume_, std::nullopt);
        return media;
    }

    void pauseTask(const Uuid& session) {
        {
            std::lock_guard lock(actor_);
            if (!isCurrentSessionLocked(session)) {
                return;
            }
        }
        // Runs without the lock, so a stop need not wait for the players to answer. The session
        // can end meanwhile, which is why it is checked again afterwards.
        const auto paused = pauseMediaApps();
        std::lock_guard lock(actor_);
        if (!isCurrentSessionLocked(session)) {
            // The recording ended while the players were asked: nobody would resume them.
            if (!paused.empty()) {
                DictovaLog::media().notice("Resuming players: %s", joined(paused));
                resumeMediaApps(paused);
            }
            return;
        }
        // A start without a stop in between keeps what the earlier session paused, too.
        for (const auto& player : paused) {
            // Merges without duplicates: if the earlier session paused A and B and this one B and
            // C, the list becomes A, B, C and B is resumed once.
            if (std::find(pausedPlayers_.begin(), pausedPlayers_.end(), player) ==
                pausedPlayers_.end()) {
                pausedPlayers_.push_back(player);
            }
        }
        if (!paused.empty()) {
            DictovaLog::media().notice("Paused media players: %s", joined(paused));
        }
    }

    // Pauses every player that plays; gives those it paused. Three failures of the bus turn
    // this off for the rest of the run.
    std::vector<std::string> pauseMediaApps() {
        {
            std::lock_guard lock(pauseGuardMutex_);
            // The count is a total and not a run of failures: a successful pause in between does
            // not reset it.
            if (pauseFailureCount_ >= pauseFailureLimit) {
                return {};
            }
        }
        try {
            const auto players = MprisPlayers::all();
            if (players.empty()) {
                return {};
            }
            DictovaLog::media().debug("Installed media players: %s", joined(players));
            const auto paused = MprisPlayers::pause(MprisPlayers::playing());
            DictovaLog::media().notice("Paused media players: %s", joined(paused));
            return paused;
        } catch (const MprisError& error) {
            DictovaLog::media().error("Failed to pause media apps: %s", error.what());
            std::lock_guard lock(pauseGuardMutex_);
            ++pauseFailureCount_;
            return {};
        }
    }

    void resumeMediaApps(const std::vector<std::string>& players) {
        try {
            MprisPlayers::play(players);
        } catch (const MprisError& error) {
            // A failed resume is logged and not tried again; the list of players has left the
            // recorder's state by then.
            DictovaLog::media().error("Failed to resume media apps: %s", error.what());
        }
    }

    void muteTask(const Uuid& session) {
        // Held to the end, unlike in pauseTask: no stop can come between silencing the output and
        // saving its volume, so a single session check is enough.
        std::lock_guard lock(actor_);
        if (!isCurrentSessionLocked(session)) {
            return;
        }
        std::string sink;
        try {
            sink = connectionLocked()->serverInfo().defaultSinkName;
        } catch (const PulseError& error) {
            DictovaLog::recording().error("Failed to get default output device: %s", error.what());
            return;
        }
        if (sink.empty()) {
            DictovaLog::recording().error("Failed to get default output device: %s",
                                          "the sound server has none");
            return;
        }
        PulseSinkVolume volume;
        try {
            // connectionLocked has just renewed connection_ if needed, under the same lock, so the
            // member is used directly; a connection lost since then shows as a PulseError.
            volume = connection_->sinkVolume(sink);
        } catch (const PulseError& error) {
            // Nothing is muted and nothing saved: a restore of an unknown volume would silence
            // the machine.
            DictovaLog::recording().error("Failed to get system volume: %s", error.what());
            return;
        }
        PulseSinkVolume silent = volume;
        // Sets the channel volumes to zero in a copy with the same number of channels. `volume`
        // keeps the levels as read, to be saved below.
        pa_cvolume_mute(&silent.volume, volume.volume.channels);
        try {
            connection_->setSinkVolume(sink, silent);
        } catch (const PulseError& error) {
            DictovaLog::recording().error("Failed to set system volume: %s", error.what());
            // Leaves before anything is saved: an output that could not be silenced needs no
            // restore.
            return;
        }
        DictovaLog::recording().notice("Muted system volume (was %s)",
                                       formatVolume(volume.average()));
        // A second start without a stop finds the output already muted by us: the volume to
        // restore is still the one saved first, never the silence read now.
        if (!previousVolume_) {
            previousVolume_ = SavedVolume{sink, volume};
        }
    }

    // Must be called without actor_, from a queued step or at the end of cleanup.
    void restore(const MediaState& media) {
        if (media.previousVolume) {
            // Taken for the shared connection. The players are resumed over another bus and
            // without the lock.
            std::lock_guard lock(actor_);
            try {
                connectionLocked()->setSinkVolume(media.previousVolume->sink,
                                                  media.previousVolume->volume);
                DictovaLog::recording().notice(
                    "Restored system volume to %s",
                    formatVolume(media.previousVolume->volume.average()));
            } catch (const PulseError& error) {
                DictovaLog::recording().error("Failed to set system volume: %s", error.what());
            }
        } else if (!media.pausedPlayers.empty()) {
            DictovaLog::media().notice("Resuming players: %s", joined(media.pausedPlayers));
            resumeMediaApps(media.pausedPlayers);
        }
    }

    // MARK: Device changes

    void subscribe(PulseConnection& connection) {
        // Names of the sources we know, by index: a removal reports the index only.
        auto known = std::make_shared<std::map<std::uint32_t, std::string>>();
        // Sources present at the subscription are noted but not published, so that their later
        // removal can be reported by name.
        for (const auto& source : connection.sources()) {
            if (!source.isMonitor) {
                (*known)[source.index] = source.name;
            }
        }
        // A raw pointer on purpose: a shared one inside the connection's own callback would keep
        // the connection alive for good.
        auto* connectionPointer = &connection;
        connection.subscribeSources(
            [this, known, connectionPointer](PulseSourceEvent event, std::uint32_t index) {
                if (event == PulseSourceEvent::removed) {
                    const auto found = known->find(index);
                    // A monitor never enters the map, so its removal is passed over in silence.
                    if (found != known->end()) {
                        publish({AudioInputDeviceChange::Kind::removed, found->second});
                        known->erase(found);
                    }
                    return;
                }
                // Any event other than a removal gives an index only, so the name has to be asked
                // for. That is done asynchronously, because the sound server's thread cannot wait
                // here for an answer it would have to deliver itself.
                connectionPointer->lookUpSourceAsync(
                    index, [this, known, index](std::optional<PulseSourceInfo> source) {
                        if (source && !source->isMonitor) {
                            (*known)[index] = source->name;
                            publish({AudioInputDeviceChange::Kind::added, source->name});
                        }
                    });
            });
    }

    // On the sound server's thread: a stream dropped meanwhile is skipped.
    void publish(const AudioInputDeviceChange& change) {
        // The live streams are collected under the lock and served after it, so a slow consumer
        // does not hold up a new subscription, nor can one that subscribes in response lock itself
        // out.
        std::vector<std::shared_ptr<AudioInputDeviceChangeStream>> live;
        {
            std::lock_guard lock(changes_.mutex);
            auto& subscribers = changes_.subscribers;
            subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(),
                                             [](const auto& weak) { return weak.expired(); }),
                              subscribers.end());
            for (const auto& weak : subscribers) {
                // A stream can be dropped between the sweep above and this line, so the pointer is
                // tested once more.
                if (auto stream = weak.lock()) {
                    live.push_back(std::move(stream));
                }
            }
        }
        for (const auto& stream : live) {
            stream->yield(change);
        }
    }

    const Options options_;
    const std::shared_ptr<Clock> clock_;
    // Must stay declared before recordingURL_, which is built from it: members are initialised in
    // the order of declaration.
    const WorkingFolder workingFolder_;
    const fs::path recordingURL_;

    // The actor: its operations and media steps run one at a time under this lock.
    std::mutex actor_;
    std::shared_ptr<PulseConnection> connection_;
    std::unique_ptr<PulseRecordStream> stream_;
    std::shared_ptr<Tap> tap_;
    std::optional<AudioFormat> engineFormat_;
    // Set by a start and cleared by a stop, a failed start or cleanup. The queued steps compare it
    // with the id they were given.
    std::optional<Uuid> sessionID_;
    const std::shared_ptr<MeterStream> meterStream_;
    std::shared_ptr<AudioBufferStream> bufferStream_;
    std::vector<std::string> pausedPlayers_;
    std::optional<SavedVolume> previousVolume_;
    std::map<std::string, CachedDevice> deviceCache_;
    std::optional<Clock::Instant> lastDeviceCheck_;

    // A lock of its own for the counter, since pauseMediaApps runs without actor_.
    std::mutex pauseGuardMutex_;
    int pauseFailureCount_ = 0;

    // The state of device watching, kept apart from the actor because publish runs on the sound
    // server's thread and should not wait for a start or a stop.
    struct Changes {
        std::mutex mutex;
        std::shared_ptr<PulseConnection> connection;
        std::vector<std::weak_ptr<AudioInputDeviceChangeStream>> subscribers;
    } changes_;

    // Last, so it goes first: no queued step outlives the state it uses.
    SerialQueue tasks_;
};

RecordingClientLive::RecordingClientLive(Options options)
    : recorder_(std::make_shared<Recorder>(std::move(options))) {}

RecordingClientLive::~RecordingClientLive() = default;

// The closures share the recorder, so it lives on after this object for as long as a copy of the
// record is held.
RecordingClient RecordingClientLive::client() const {
    RecordingClient client;
    const auto recorder = recorder_;
    client.startRecording = [recorder] { recorder->startRecording(); };
    client.stopRecording = [recorder] { return recorder->stopRecording(); };
    client.requestMicrophoneAccess = [recorder] { return recorder->requestMicrophoneAccess(); };
    client.observeAudioLevel = [recorder] { return recorder->observeAudioLevel(); };
    client.getAvailableInputDevices = [recorder] { return recorder->getAvailableInputDevices(); };
    client.getDefaultInputDeviceName = [recorder] { return recorder->getDefaultInputDeviceName(); };
    client.warmUpRecorder = [recorder] { recorder->warmUpRecorder(); };
    client.cleanup = [recorder] { recorder->cleanup(); };
    client.observeAudioBuffers = [recorder] { return recorder->observeAudioBuffers(); };
    client.currentInputFormat = [recorder] { return recorder->currentInputFormat(); };
    client.observeInputDeviceChanges = [recorder] { return recorder->observeInputDeviceChanges(); };
    return client;
}

fs::path RecordingClientLive::recordingURL() const {
    return recorder_->recordingURL();
}

// Blocks until the queued pause, mute and restore steps are done, so it must not be called from
// one of them.
void RecordingClientLive::waitForMediaTasks() const {
    recorder_->waitForTasks();
}

// Makes the same choice of folder as a recorder without a given one. The caller gets the path
// alone, not whether it is temporary, and nothing here removes the folder.
fs::path privateRecordingFolder() {
    return makeWorkingFolder().path;
}

namespace {

WorkingFolder makeWorkingFolder() {
    // Prefers the lasting folder for waiting recordings. A failed step in this block does not
    // throw; it leads on to the temporary folder below.
    if (const auto waiting = AppFiles::waitingRecordingsFolder()) {
        const fs::path& folder = *waiting;
        // A folder left by an earlier run is welcome, but it has to pass the checks below like a
        // new one.
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
            struct stat facts {};
            // lstat: a symbolic link planted at the name is refused, not followed.
            if (::lstat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
                facts.st_uid == ::geteuid()) {
                // Group and others must have no rights: 0700 & 077 is 0 and passes, whereas 0755 &
                // 077 is 055, so the folder is narrowed to 0700 first. If that fails, it is not
                // used.
                if ((facts.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0) {
                    return {folder, false};
                }
            }
        }
    }
    // An absolute folder: the recordings made here are named by history entries, which must
    // lead to them whatever folder the path is read from.
    std::string pattern =
        (AppFiles::temporaryDirectory() / std::string(AppFiles::runFolderPattern)).string();
    // mkdtemp replaces the X's at the end of the pattern in place and makes the folder with mode
    // 0700, so `pattern` holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw folderError("Could not make a private recording folder", pattern, errno);
    }
    return {pattern, true};
}

}  // namespace

}  // namespace dictova
