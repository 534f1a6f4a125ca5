#include "features/settings/model_download/ModelFilesQueue.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "arch/IdleWait.h"
#include "core/common/Immortal.h"

namespace dictova {

struct ModelFilesQueue::Place::Turn {
    std::string model;
    // The work just ahead, held until this turn is over so the chain cannot break.
    std::shared_ptr<Turn> ahead;
    std::weak_ptr<Turn> behind;
    bool left = false;
    // Left, and everything ahead over too.
    bool over = false;
    // The holder's wait, ended by whoever lets it go on, so a test store never takes the
    // waiter for idle once it is about to work.
    IdleWait* waiting = nullptr;
};

namespace {

using Turn = ModelFilesQueue::Place::Turn;

// Never destroyed: a download thread may still leave its place while the process exits.
struct Queues {
    std::mutex mutex;
    std::condition_variable_any changed;
    // The last turn of every model with work not yet over.
    std::map<std::string, std::shared_ptr<Turn>> last;
};
Immortal<Queues> queuesHolder;

Queues& queues() {
    return queuesHolder.get();
}

bool aheadIsOver(const Turn& turn) {
    return !turn.ahead || turn.ahead->over;
}

// Under the lock: `turn` and the turns behind it that were left are over once all ahead are.
void settleFrom(std::shared_ptr<Turn> turn) {
    auto& q = queues();
    while (turn && turn->left && !turn->over && aheadIsOver(*turn)) {
        turn->over = true;
        turn->ahead.reset();
        if (const auto found = q.last.find(turn->model);
            found != q.last.end() && found->second == turn) {
            q.last.erase(found);
        }
        turn = turn->behind.lock();
        if (turn && turn->waiting) {
            turn->waiting->end();
        }
    }
    q.changed.notify_all();
}

}  // namespace

std::shared_ptr<ModelFilesQueue::Place> ModelFilesQueue::join(const std::string& model) {
    auto turn = std::make_shared<Turn>();
    turn->model = model;
    auto& q = queues();
    std::lock_guard lock(q.mutex);
    auto& last = q.last[model];
    if (last) {
        turn->ahead = last;
        last->behind = turn;
    }
    last = turn;
    return std::make_shared<Place>(std::move(turn));
}

bool ModelFilesQueue::Place::waitForTurn(std::stop_token stop) {
    auto& q = queues();
    std::unique_lock lock(q.mutex);
    if (aheadIsOver(*turn_)) {
        return true;
    }
    IdleWait idle;
    turn_->waiting = &idle;
    const bool reached = q.changed.wait(lock, stop, [this] { return aheadIsOver(*turn_); });
    turn_->waiting = nullptr;
    return reached;
}

void ModelFilesQueue::Place::leave() {
    auto& q = queues();
    std::lock_guard lock(q.mutex);
    if (!turn_->left) {
        turn_->left = true;
        settleFrom(turn_);
    }
}

}  // namespace dictova
