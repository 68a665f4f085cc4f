#include "desktop/usb/hid_session/worker_inbox.hpp"

#include <atomic>
#include <utility>

namespace vokta::hid_session {

std::uint64_t next_report_seq() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace detail {
struct InboxCore {
    explicit InboxCore(precise_wait::Waker w) : wake(std::move(w)) {}
    precise_wait::Waker wake;
    // A leaf lock: held only to move messages in or out.
    std::mutex mutex;
    std::deque<WorkerMessage> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

namespace {
void add_sender(detail::InboxCore& core) {
    const std::scoped_lock lock(core.mutex);
    ++core.senders;
}
}  // namespace

InboxSender::InboxSender(std::shared_ptr<detail::InboxCore> core) : core_(std::move(core)) { add_sender(*core_); }

InboxSender::InboxSender(const InboxSender& other) : core_(other.core_) {
    if (core_) add_sender(*core_);
}

InboxSender& InboxSender::operator=(const InboxSender& other) {
    if (this != &other) {
        InboxSender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

InboxSender& InboxSender::operator=(InboxSender&& other) noexcept {
    if (this != &other) {
        release();
        core_ = std::move(other.core_);
    }
    return *this;
}

InboxSender::~InboxSender() { release(); }

void InboxSender::release() {
    if (!core_) return;
    {
        const std::scoped_lock lock(core_->mutex);
        --core_->senders;
    }
    core_->wake.wake();
    core_.reset();
}

bool InboxSender::send(WorkerMessage message) const {
    if (!core_) return false;
    bool accepted = false;
    {
        const std::scoped_lock lock(core_->mutex);
        if (core_->receiver_alive) {
            core_->queue.push_back(std::move(message));
            accepted = true;
        }
    }
    core_->wake.wake();
    return accepted;
}

InboxReceiver::~InboxReceiver() {
    if (!core_) return;
    std::deque<WorkerMessage> dropped;
    const std::scoped_lock lock(core_->mutex);
    core_->receiver_alive = false;
    dropped.swap(core_->queue);
}

bool InboxReceiver::drain(std::vector<WorkerMessage>& out) {
    const std::scoped_lock lock(core_->mutex);
    for (WorkerMessage& m : core_->queue) out.push_back(std::move(m));
    core_->queue.clear();
    return core_->senders == 0;
}

InboxPair make_inbox(precise_wait::Waker wake) {
    auto core = std::make_shared<detail::InboxCore>(std::move(wake));
    return InboxPair{InboxSender(core), InboxReceiver(core)};
}

}  // namespace vokta::hid_session
