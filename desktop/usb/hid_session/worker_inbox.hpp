#pragma once
// The worker's inbox: an unbounded multi-producer queue whose every send, and the release of its
// last sender, signals the worker's wake event. A send fails only once the worker has gone.
// Not common::BoundedChannel: the worker sleeps in a PreciseWaiter, not on a condition variable,
// and must see its last sender go; the producers keep the bound, dropping touch moves once
// move_backpressure_depth messages wait here (queue_counters.hpp) and sending all else.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "desktop/base/precise_wait/waker.hpp"
#include "desktop/usb/hid_session/worker_message.hpp"

namespace vokta::hid_session {

namespace detail {
struct InboxCore;
}
struct InboxPair;
InboxPair make_inbox(precise_wait::Waker wake);

// One producer's handle; copies count as further senders.
class InboxSender {
public:
    InboxSender() = default;
    InboxSender(const InboxSender& other);
    InboxSender& operator=(const InboxSender& other);
    InboxSender(InboxSender&& other) noexcept = default;
    InboxSender& operator=(InboxSender&& other) noexcept;
    ~InboxSender();

    // False when the worker's receiving side is gone (the message is dropped).
    bool send(WorkerMessage message) const;
    // Lets go of this handle now, waking the worker.
    void release();

private:
    friend InboxPair make_inbox(precise_wait::Waker wake);
    explicit InboxSender(std::shared_ptr<detail::InboxCore> core);
    std::shared_ptr<detail::InboxCore> core_;
};

class InboxReceiver {
public:
    InboxReceiver(InboxReceiver&&) noexcept = default;
    InboxReceiver& operator=(InboxReceiver&&) noexcept = default;
    InboxReceiver(const InboxReceiver&) = delete;
    InboxReceiver& operator=(const InboxReceiver&) = delete;
    ~InboxReceiver();

    // Moves every queued message to `out`; true when every sender is gone.
    bool drain(std::vector<WorkerMessage>& out);

private:
    friend InboxPair make_inbox(precise_wait::Waker wake);
    explicit InboxReceiver(std::shared_ptr<detail::InboxCore> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::InboxCore> core_;
};

struct InboxPair {
    InboxSender sender;
    InboxReceiver receiver;
};

InboxPair make_inbox(precise_wait::Waker wake);

}  // namespace vokta::hid_session
