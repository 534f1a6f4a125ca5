// What one dictation holds of the recorder and of the live engine it started. Its stop, cancel
// or discard act on these and on nothing else, so successive dictations never wait for each
// other: the recorder serves one capture at a time, and a late stop of an abandoned dictation
// finds it serving the next one and leaves it alone; a recogniser or realtime session is ended
// through its own handle; a start still connecting or loading a model is ended by cancelling
// its effect, never waited for by a later dictation.
//
// A dictation this program did not see start (a state built elsewhere) knows no holdings: it
// acts on whatever the recorder and the engines run, as long as no known dictation holds them.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "clients/streaming_transcription/StreamingTranscriptionClient.h"
#include "clients/system_transcription/SystemASRStreamingSession.h"

namespace dictova::dictation {

class LiveDictation : public std::enable_shared_from_this<LiveDictation> {
  public:
    // Made on the reducer's thread when a recording is decided.
    static std::shared_ptr<LiveDictation> make();
    // For a state that names no dictation.
    static std::shared_ptr<LiveDictation> unknown();

    LiveDictation(const LiveDictation&) = delete;
    LiveDictation& operator=(const LiveDictation&) = delete;

    bool isKnown() const { return known_; }

    // Said on the reducer's thread when the dictation is cancelled or discarded, before any
    // later dictation's effects exist: what it has not started yet it never starts, and a
    // session handed over from now on is for its maker to end.
    void abandon();
    // Whether abandon() was said: what the dictation's effects still send is for nobody.
    bool isAbandoned() const;

    // Runs `start` (sleep held off, the recorder started) unless the dictation was abandoned
    // or its recorder stopped first; the recorder is this dictation's from then on, until it
    // stops it or a later dictation starts it. A capture an earlier dictation still holds (its
    // stop has not run yet) is ended first with `endEarlier`, and that stop then does nothing.
    // Answers whether `start` ran. However it returns (or throws), the recorder's start is
    // settled for whoever waits for it.
    bool startRecorder(const std::function<void()>& start, const std::function<void()>& endEarlier);
    // Waits until startRecorder() returned; true when this dictation's recorder was started
    // (always for an unknown dictation), false when not or when `stop` came first.
    bool waitForRecorder(std::stop_token stop);
    // Runs `stop` while the recorder serves this dictation and answers its recording; an
    // empty path otherwise. A start not made yet is not made any more.
    std::filesystem::path stopRecorder(const std::function<std::filesystem::path()>& stop);

    // The local streaming run, held like the recorder: claimed before its (slow) start; false
    // when the dictation was abandoned first. `stop` runs only while the run is still this
    // dictation's (for an unknown dictation: while no known one holds it).
    bool claimLocalRun();
    void endLocalRun(const std::function<void()>& stop);

    // The session the start effect made (the system recogniser's, or the realtime service's
    // events), handed over once made. False when the dictation was abandoned meanwhile: the
    // start effect then ends the session itself.
    bool adopt(SystemASRStreamingSession session);
    bool adopt(std::shared_ptr<RealtimeASREventStream> session);
    // The start effect ends; it hands over no (further) session.
    void sessionSettled();
    // Wait until the start effect handed its session over or ended without one.
    std::optional<SystemASRStreamingSession> systemSession(std::stop_token stop);
    std::shared_ptr<RealtimeASREventStream> realtimeSession(std::stop_token stop);
    // The sessions handed over so far, without waiting: what an abandon ends.
    std::optional<SystemASRStreamingSession> adoptedSystemSession() const;
    std::shared_ptr<RealtimeASREventStream> adoptedRealtimeSession() const;

  private:
    explicit LiveDictation(bool known) : known_(known) {}
    void recorderSettled();
    bool settledFor(std::stop_token stop, bool LiveDictation::*flag);
    template <class Slot, class Session>
    bool adoptInto(Slot& slot, Session session);

    const bool known_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool abandoned_ = false;
    bool recorderClosed_ = false;
    bool recorderSettled_ = false;
    bool recorderStarted_ = false;
    bool sessionSettled_ = false;
    std::optional<SystemASRStreamingSession> systemSession_;
    std::shared_ptr<RealtimeASREventStream> realtimeSession_;
};

}  // namespace dictova::dictation
