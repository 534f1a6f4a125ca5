/*
 * Transcribes audio while it is still being recorded and reports the text as it settles. A feeder
 * thread converts incoming buffers to 16 kHz mono and appends them to one growing sample list,
 * while the thread in runLoop repeatedly passes that list to the engine and splits the result into
 * confirmed and unconfirmed segments. prepare must run before runLoop, because it resets this
 * shared state and starts the feeder. `mutex_` guards samples and segments, `converterMutex_` the
 * conversion and `feederMutex_` the thread handle; no two of them are held together. After stop,
 * waitForBuffers lets the remaining audio arrive, and makeTailContext then cuts out the part not
 * yet confirmed.
 */
#include "clients/local_streaming/LocalStreamingCoordinator.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "clients/local_streaming/StreamingText.h"
#include "core/log/DictovaLog.h"
#include "core/rules/Graphemes.h"

namespace dictova {
namespace {

// Compares times and text exactly, so a segment decoded again with a slightly different end counts
// as another one.
bool sameSegment(const WhisperSegment& a, const WhisperSegment& b) {
    return a.start == b.start && a.end == b.end && a.text == b.text;
}

bool isFloat16kMono(const AudioFormat& format) {
    return format.sampleRate == LocalStreamingCoordinator::sampleRate && format.channelCount == 1 &&
           format.sampleType == AudioSampleType::float32;
}

}  // namespace

LocalStreamingCoordinator::LocalStreamingCoordinator(LocalStreamingEngine engine,
                                                     std::shared_ptr<Clock> clock)
    : engine_(std::move(engine)), clock_(std::move(clock)) {}

LocalStreamingCoordinator::~LocalStreamingCoordinator() = default;

// Blocks its caller until the loop ends, through a stop request, stop() or an error.
void LocalStreamingCoordinator::start(std::shared_ptr<AsyncStream<AudioBuffer>> buffers,
                                      const AudioFormat& format,
                                      const WhisperDecodingOptions& options,
                                      std::shared_ptr<AsyncStream<LocalStreamingEvent>> events,
                                      std::stop_token stop) {
    prepare(std::move(buffers), format);
    runLoop(options, std::move(events), stop);
}

void LocalStreamingCoordinator::prepare(std::shared_ptr<AsyncStream<AudioBuffer>> buffers,
                                        const AudioFormat& format) {
    const auto& log = DictovaLog::transcription();
    {
        std::lock_guard lock(mutex_);
        isRunning_ = true;
        accumulatedSamples_.clear();
        confirmedSegments_.clear();
        unconfirmedSegments_.clear();
        lastTranscribedSampleCount_ = 0;
        lastConfirmedSegmentEndSeconds_ = 0;
    }
    {
        std::lock_guard lock(converterMutex_);
        converter_.reset();
        // Only float samples at 16 kHz mono can be taken as they are; 16-bit input at the same
        // rate still goes through the converter rather than being dropped.
        passThrough_ = isFloat16kMono(format);
        if (passThrough_) {
            log.info("[LocalStreaming] Input already 16kHz mono, no resampling needed");
        } else {
            // The resampler's constructor can throw for a format it cannot handle. `converter_`
            // then stays null and `passThrough_` false, which is how appendConvertedSamples knows
            // to add nothing.
            try {
                converter_ = std::make_unique<LocalStreamingResampler>(format);
                log.info("[LocalStreaming] Resampler: %fHz ch%u -> 16kHz mono", format.sampleRate,
                         format.channelCount);
            } catch (const std::exception& error) {
                // Every buffer then contributes nothing, as with any audio that cannot be
                // converted; the run itself goes on so stop still answers.
                log.error("[LocalStreaming] No resampler: %s", std::string(error.what()));
            }
        }
    }
    // Without a stream no feeder is started, and samples arrive only through direct calls of
    // appendConvertedSamples.
    if (buffers) {
        std::lock_guard lock(feederMutex_);
        // The jthread passes in its own stop token, separate from the one given to runLoop: ending
        // the loop does not end the feeder, so audio still on its way is collected.
        feeder_ = std::jthread([this, buffers = std::move(buffers)](std::stop_token feedStop) {
            feed(feedStop, buffers);
        });
    }
}

void LocalStreamingCoordinator::runLoop(const WhisperDecodingOptions& options,
                                        std::shared_ptr<AsyncStream<LocalStreamingEvent>> events,
                                        std::stop_token stop) {
    const auto& log = DictovaLog::transcription();
    log.notice("[LocalStreaming] Streaming loop started");
    try {
        while (!stop.stop_requested()) {
            {
                // stop() clears the flag under the same mutex; the loop sees it before its next
                // pass.
                std::lock_guard lock(mutex_);
                if (!isRunning_) {
                    break;
                }
            }
            runStreamingLoop(options, *events, stop);
        }
    } catch (const std::exception& error) {
        // An exception after a stop request is taken as part of the cancellation and not reported.
        // Otherwise one error event goes out, and the loop is not resumed.
        if (!stop.stop_requested()) {
            log.error("[LocalStreaming] Transcription error: %s", std::string(error.what()));
            events->yield(LocalStreamingEvent{LocalStreamingEvent::Kind::error, error.what(),
                                              std::current_exception()});
        }
    }
    // Reached after a stop as well as after an error, so a reader of the events sees the stream
    // end either way.
    events->finish();
    log.notice("[LocalStreaming] Streaming loop ended");
}

void LocalStreamingCoordinator::feed(std::stop_token stop,
                                     std::shared_ptr<AsyncStream<AudioBuffer>> buffers) {
    while (auto buffer = buffers->next(stop)) {
        appendConvertedSamples(*buffer);
    }
    // `next` gives nothing both at the end of the stream and on a stop request. Only a real end is
    // worth flushing; a cancelled feeder leaves the held samples behind.
    if (stop.stop_requested()) {
        return;
    }
    // The resampler holds the last few milliseconds back until it knows the input has ended.
    std::vector<float> rest;
    {
        std::lock_guard lock(converterMutex_);
        if (converter_) {
            rest = converter_->flush();
        }
    }
    std::lock_guard lock(mutex_);
    accumulatedSamples_.insert(accumulatedSamples_.end(), rest.begin(), rest.end());
}

std::vector<float> LocalStreamingCoordinator::appendConvertedSamples(const AudioBuffer& buffer) {
    std::vector<float> samples;
    {
        std::lock_guard lock(converterMutex_);
        if (converter_) {
            // Converting happens before `mutex_` is taken, so it does not hold up stop() or the
            // start of a pass.
            samples = converter_->convert(buffer);
        } else if (passThrough_ && !buffer.channels.empty()) {
            // Pass-through input is mono, so the first channel is all of it.
            samples = buffer.channels.front();
        }
    }
    std::lock_guard lock(mutex_);
    accumulatedSamples_.insert(accumulatedSamples_.end(), samples.begin(), samples.end());
    return samples;
}

void LocalStreamingCoordinator::runStreamingLoop(const WhisperDecodingOptions& options,
                                                 AsyncStream<LocalStreamingEvent>& events,
                                                 std::stop_token stop) {
    std::vector<float> samples;
    WhisperDecodingOptions passOptions = options;
    {
        std::unique_lock lock(mutex_);
        // Cannot wrap below zero: between two calls of prepare the list only grows, and the stored
        // count is one of its earlier sizes.
        const std::size_t fresh = accumulatedSamples_.size() - lastTranscribedSampleCount_;
        // Starts a pass only with more than one second of new audio: 16000 fresh samples still
        // wait, 16001 are enough.
        if (static_cast<double>(fresh) / sampleRate <= 1.0) {
            // Released before the sleep, or the feeder could not append the audio this loop is
            // waiting for.
            lock.unlock();
            clock_->sleep(std::chrono::milliseconds(100), stop);
            return;
        }
        lastTranscribedSampleCount_ = accumulatedSamples_.size();
        // The pass sees the audio as it is now; what arrives during it counts as new next time.
        samples = accumulatedSamples_;
        // The whole recording is passed each time, with the settled end as the offset. The
        // comparison further down relies on segment times counted from the start of the recording.
        passOptions.offsetSeconds = lastConfirmedSegmentEndSeconds_;
    }

    // No lock is held during the pass, so the feeder can go on appending and stop() can answer at
    // once.
    const auto segments = engine_(
        samples, passOptions,
        [&events](const std::string& text) {
            events.yield(LocalStreamingEvent::currentDecodingText(text));
        },
        stop);

    std::optional<std::string> confirmed;
    std::string partial;
    {
        std::lock_guard lock(mutex_);
        // When stop() came during the pass, the result is dropped; the segments stay as stop()
        // read them and as makeTailContext will find them.
        if (!isRunning_) {
            return;
        }
        // The last segments may still change as more audio arrives, so they are held back. If two
        // are required, five segments give three candidates and two held; with exactly two,
        // nothing is confirmed in this pass.
        if (segments.size() > requiredSegmentsForConfirmation) {
            const auto held = segments.end() - requiredSegmentsForConfirmation;
            const std::vector<WhisperSegment> candidates(segments.begin(), held);
            const auto candidateEnd = static_cast<float>(candidates.back().end);
            // A candidate ending at or before the settled end was settled by an earlier pass (or
            // is noise from before the clip start); it is dropped, neither settled nor kept.
            if (lastConfirmedSegmentEndSeconds_ < candidateEnd) {
                // Only moves forward, so later passes start further on and settled text is not
                // taken back.
                lastConfirmedSegmentEndSeconds_ = candidateEnd;
                // Looks for the candidates as one unbroken run among the confirmed segments, so
                // that the same run is not added twice.
                const bool alreadyThere =
                    std::search(confirmedSegments_.begin(), confirmedSegments_.end(),
                                candidates.begin(), candidates.end(),
                                sameSegment) != confirmedSegments_.end();
                if (!alreadyThere) {
                    confirmedSegments_.insert(confirmedSegments_.end(), candidates.begin(),
                                              candidates.end());
                }
                // Carries the full confirmed text since the start, not just the addition, so a
                // reader replaces what it had.
                confirmed = streaming_text::joined(confirmedSegments_);
            }
            // Replaces the earlier unconfirmed segments instead of adding to them, because each
            // pass decodes the unsettled part again.
            unconfirmedSegments_.assign(held, segments.end());
        } else {
            unconfirmedSegments_ = segments;
        }
        partial = streaming_text::joined(unconfirmedSegments_);
    }
    // Events go out after the lock is released, and confirmed text goes first, so a segment that
    // has just settled is reported there before the partial text without it.
    if (confirmed) {
        events.yield(LocalStreamingEvent::confirmedText(std::move(*confirmed)));
    }
    if (!streaming_text::trimmed(partial).empty()) {
        events.yield(LocalStreamingEvent::partialText(std::move(partial)));
    }
}

// Ends the loop by the flag alone and returns without waiting for a running pass, whose segments
// are then missing from this text.
std::optional<std::string> LocalStreamingCoordinator::stop() {
    std::lock_guard lock(mutex_);
    isRunning_ = false;
    std::string text;
    for (const std::string& part : {streaming_text::joined(confirmedSegments_),
                                    streaming_text::joined(unconfirmedSegments_)}) {
        // Blank parts are skipped so that no stray space is added: "One two." and "three" give
        // "One two. three", and an empty confirmed part gives just "three". With both blank the
        // result is none.
        if (streaming_text::trimmed(part).empty()) {
            continue;
        }
        if (!text.empty()) {
            text += ' ';
        }
        text += part;
    }
    DictovaLog::transcription().notice(
        "[LocalStreaming] Stopped. Confirmed=%ld, Unconfirmed=%ld, text=%ld chars",
        static_cast<long>(confirmedSegments_.size()),
        static_cast<long>(unconfirmedSegments_.size()),
        static_cast<long>(text::characterCount(text)));
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

void LocalStreamingCoordinator::waitForBuffers() {
    std::jthread feeder;
    {
        std::lock_guard lock(feederMutex_);
        // The handle is moved out so that the join does not hold `feederMutex_`. A later call
        // finds nothing to join and returns at once.
        feeder = std::move(feeder_);
    }
    if (feeder.joinable()) {
        // Joins without requesting a stop, so the feeder takes in everything up to the end of the
        // stream; whoever fills the stream must finish it, or this keeps waiting.
        feeder.join();
    }
}

std::size_t LocalStreamingCoordinator::collectedSampleCount() const {
    std::lock_guard lock(mutex_);
    return accumulatedSamples_.size();
}

std::optional<TailContext> LocalStreamingCoordinator::makeTailContext(
    const WhisperDecodingOptions& options) const {
    std::lock_guard lock(mutex_);
    const float confirmedEnd = lastConfirmedSegmentEndSeconds_;
    // Turns seconds into a sample index: a confirmed end of 10 s is sample 160000, so with 200000
    // samples collected the tail is 40000 samples, or 2.5 s.
    const auto tailStart = static_cast<std::size_t>(confirmedEnd * sampleRate);
    const std::size_t total = accumulatedSamples_.size();
    // The first test must come first: the subtraction is unsigned and would wrap to a huge tail if
    // less audio were there than confirmed.
    if (total <= tailStart || total - tailStart <= shortestTailSamples) {
        return std::nullopt;
    }
    // Reaches back before the confirmed end to give the engine some context, but not before the
    // recording's start.
    const float preRollStart = std::max(0.0f, confirmedEnd - preRollSeconds);
    const auto sliceStart = std::min(total, static_cast<std::size_t>(preRollStart * sampleRate));
    TailContext context;
    context.samples.assign(accumulatedSamples_.begin() + static_cast<std::ptrdiff_t>(sliceStart),
                           accumulatedSamples_.end());
    context.unconfirmedText = streaming_text::trimmed(streaming_text::joined(unconfirmedSegments_));
    context.options = options;
    // The slice starts its own timeline, so the offset that applied to the whole recording must
    // not carry over.
    context.options.offsetSeconds = 0;
    // The pre-roll actually included: with a confirmed end of 0.4 s and a wanted pre-roll of 1 s,
    // the start is held at 0 and this is 0.4.
    context.preRollSeconds = confirmedEnd - preRollStart;
    DictovaLog::transcription().notice(
        "[LocalStreaming] Tail context: %.1fs tail + %.1fs pre-roll = %.1fs slice, "
        "unconfirmed=%ld chars",
        static_cast<double>(total - tailStart) / sampleRate,
        static_cast<double>(context.preRollSeconds),
        static_cast<double>(context.samples.size()) / sampleRate,
        static_cast<long>(text::characterCount(context.unconfirmedText)));
    return context;
}

}  // namespace dictova
