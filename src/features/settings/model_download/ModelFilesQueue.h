// Work on one model's files runs one piece at a time, in the order the user asked for it: a
// download, the clean-up after cancelling it, the next download of the same model. A cancelled
// transfer can take a while to return; a download started again meanwhile waits behind its
// clean-up instead of having its files deleted under it, and never shares a partial file with
// the transfer that is still winding down.
#pragma once

#include <memory>
#include <stop_token>
#include <string>

namespace dictova {

class ModelFilesQueue {
  public:
    class Place;

    // Joins the queue of `model` behind every piece of work on it not yet over. The key is the
    // caller's, one per folder of files ("llm/<id>", "speech/<name>").
    static std::shared_ptr<Place> join(const std::string& model);
};

class ModelFilesQueue::Place {
  public:
    struct Turn;
    explicit Place(std::shared_ptr<Turn> turn) : turn_(std::move(turn)) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    // Letting the place go leaves it: work that never reached its turn holds up nobody.
    ~Place() { leave(); }

    // Waits until every piece of work ahead is over; false when `stop` came first.
    bool waitForTurn(std::stop_token stop);
    // This piece of work is over, whether or not it had its turn. The work behind starts once
    // everything ahead of it is over too.
    void leave();

  private:
    std::shared_ptr<Turn> turn_;
};

}  // namespace dictova
