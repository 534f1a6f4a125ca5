#include "features/transcription/DictationTurn.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "arch/IdleWait.h"

namespace dictova::dictation {
namespace {

struct Line {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t next = 0;
    std::set<std::uint64_t> waiting;
    // The idle marks of the places being waited for: the place that lets one go ends its
    // mark, so a TestStore never takes a place about to act for an idle one.
    std::map<std::uint64_t, IdleWait*> idle;
};

Line& line() {
    static Line* instance = new Line();  // NOLINT: effects may still end during exit
    return *instance;
}

}  // namespace

std::shared_ptr<DictationTurn> DictationTurn::take() {
    Line& l = line();
    std::lock_guard lock(l.mutex);
    const std::uint64_t number = l.next++;
    l.waiting.insert(number);
    return std::shared_ptr<DictationTurn>(new DictationTurn(number));
}

DictationTurn::~DictationTurn() {
    done();
}

void DictationTurn::wait() {
    Line& l = line();
    std::unique_lock lock(l.mutex);
    const auto myTurn = [&] { return *l.waiting.begin() == number_; };
    if (myTurn()) {
        // No idle mark when there is nothing to wait for: a TestStore that looked in just then
        // would take this effect, about to act, for an idle one.
        return;
    }
    IdleWait idle;
    l.idle[number_] = &idle;
    l.changed.wait(lock, myTurn);
    l.idle.erase(number_);
}

void DictationTurn::done() {
    Line& l = line();
    {
        std::lock_guard lock(l.mutex);
        if (done_) {
            return;
        }
        done_ = true;
        l.waiting.erase(number_);
        if (!l.waiting.empty()) {
            if (auto next = l.idle.find(*l.waiting.begin()); next != l.idle.end()) {
                next->second->end();
            }
        }
    }
    l.changed.notify_all();
}

}  // namespace dictova::dictation
