// The recorder and the live engines serve one session at a time, and their clients act on
// whichever session runs when a call arrives. A dictation's start and stop calls therefore
// take turns in the order the reducer decided them: the calls of one dictation wait until
// those decided before are done. A late stop of an abandoned dictation then lands on its own
// session, never on the recording that followed it.
#pragma once

#include <cstdint>
#include <memory>

namespace dictova::dictation {

class DictationTurn {
  public:
    // The next place in line. Taken where the effect is built, on the reducer's thread, so
    // places follow the reducer's decisions.
    static std::shared_ptr<DictationTurn> take();

    // A place given up unused (its effect was dropped before it ran) lets the line move on.
    ~DictationTurn();
    DictationTurn(const DictationTurn&) = delete;
    DictationTurn& operator=(const DictationTurn&) = delete;

    // Blocks until every earlier place is done; counts as idle for a TestStore.
    void wait();
    // This place's calls are made: the next may go. Later calls do nothing.
    void done();

  private:
    explicit DictationTurn(std::uint64_t number) : number_(number) {}
    const std::uint64_t number_;
    bool done_ = false;
};

// Waits for the turn on construction and ends it when the scope ends (or at done()).
class TurnScope {
  public:
    explicit TurnScope(std::shared_ptr<DictationTurn> turn) : turn_(std::move(turn)) {
        turn_->wait();
    }
    ~TurnScope() { turn_->done(); }
    TurnScope(const TurnScope&) = delete;
    TurnScope& operator=(const TurnScope&) = delete;
    void done() { turn_->done(); }

  private:
    std::shared_ptr<DictationTurn> turn_;
};

}  // namespace dictova::dictation
