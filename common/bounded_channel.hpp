#pragma once
// The bounded inbox of device and worker threads: a fixed-capacity FIFO whose producers (device
// readers, the window system's input thread) must never block. Each message says whether it may
// be dropped (motion and other coalescible samples) or must be delivered (releases, open/close,
// stop). At capacity a may-drop message is refused; a must-deliver one takes the place of the
// oldest queued may-drop message or, when there is none, is queued past capacity up to a hard
// limit, because blocking the producer would stall its device. Only past the hard limit, where
// the consumer is plainly stuck, is a must-deliver message refused.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vokta::common {

enum class Delivery : std::uint8_t { MayDrop, MustDeliver };

struct ChannelCounters {
    std::uint64_t queued = 0;   // messages accepted by push
    std::uint64_t dropped = 0;  // may-drop messages refused at capacity or displaced
    std::uint64_t refused = 0;  // must-deliver messages turned away at the hard limit
    friend bool operator==(const ChannelCounters&, const ChannelCounters&) = default;
};

template <class T>
class BoundedChannel {
public:
    // A capacity below 1 counts as 1; the hard limit defaults to four times the capacity and is
    // never below it.
    explicit BoundedChannel(std::size_t capacity, std::size_t hard_limit = 0)
        : capacity_(std::max<std::size_t>(capacity, 1)),
          hard_limit_(std::max(hard_limit == 0 ? 4 * capacity_ : hard_limit, capacity_)) {}

    // Whether the message was queued; a refused message is destroyed. Fails once closed.
    bool push(T message, Delivery delivery) {
        {
            const std::scoped_lock lock(mutex_);
            if (closed_) {
                return false;
            }
            if (entries_.size() >= capacity_ && !make_room(delivery)) {
                return false;
            }
            entries_.push_back(Entry{std::move(message), delivery});
            may_drop_queued_ += delivery == Delivery::MayDrop ? 1 : 0;
            ++counters_.queued;
        }
        ready_.notify_one();
        return true;
    }

    // The oldest message, if any.
    std::optional<T> try_pop() {
        const std::scoped_lock lock(mutex_);
        return take_front();
    }

    // The oldest message, waiting for one until `deadline`. None at the deadline, or at once
    // when the channel is closed and empty (closed() tells the two apart).
    std::optional<T> pop_wait(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, deadline, [this] { return !entries_.empty() || closed_; });
        return take_front();
    }

    // Refuses every further push and wakes every waiter; queued messages can still be popped.
    void close() {
        {
            const std::scoped_lock lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    [[nodiscard]] bool closed() const {
        const std::scoped_lock lock(mutex_);
        return closed_;
    }
    [[nodiscard]] std::size_t size() const {
        const std::scoped_lock lock(mutex_);
        return entries_.size();
    }
    [[nodiscard]] ChannelCounters counters() const {
        const std::scoped_lock lock(mutex_);
        return counters_;
    }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] std::size_t hard_limit() const { return hard_limit_; }

private:
    struct Entry {
        T value;
        Delivery delivery;
    };

    // At or past capacity: whether a message of `delivery` may still go in, displacing the
    // oldest may-drop message when that is how it fits.
    bool make_room(Delivery delivery) {
        if (delivery == Delivery::MayDrop) {
            ++counters_.dropped;
            return false;
        }
        if (may_drop_queued_ > 0) {
            const auto oldest = std::ranges::find(entries_, Delivery::MayDrop, &Entry::delivery);
            entries_.erase(oldest);
            --may_drop_queued_;
            ++counters_.dropped;
            return true;
        }
        if (entries_.size() < hard_limit_) {
            return true;
        }
        ++counters_.refused;
        return false;
    }

    std::optional<T> take_front() {
        if (entries_.empty()) {
            return std::nullopt;
        }
        Entry entry = std::move(entries_.front());
        entries_.pop_front();
        may_drop_queued_ -= entry.delivery == Delivery::MayDrop ? 1 : 0;
        return std::move(entry.value);
    }

    const std::size_t capacity_;
    const std::size_t hard_limit_;
    // A leaf lock, held only to move messages in or out; waiters are woken after it is released.
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Entry> entries_;
    std::size_t may_drop_queued_ = 0;
    ChannelCounters counters_;
    bool closed_ = false;
};

}  // namespace vokta::common
