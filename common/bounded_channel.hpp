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
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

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
            if (queued() >= capacity_ && !make_room(delivery)) {
                return false;
            }
            // Both lists keep one length, also when the second push runs out of memory.
            deliveries_.push_back(delivery);
            try {
                values_.push_back(std::move(message));
            } catch (...) {
                deliveries_.pop_back();
                throw;
            }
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
        ready_.wait_until(lock, deadline, [this] { return queued() > 0 || closed_; });
        return take_front();
    }

    // Every queued message, oldest first, into the empty `out`, waiting for one until `deadline`
    // as pop_wait does; how many were taken. The lock is held only to swap the storage (and to
    // close the gap single pops left at its front), so a consumer taking a long batch never
    // holds up the producers, and `out` hands its room back to them: cleared and passed again,
    // it lets the channel run without allocating.
    std::size_t pop_all_wait(std::vector<T>& out, std::chrono::steady_clock::time_point deadline) {
        out.clear();
        // Room for a full channel, made here on the consumer's side rather than by a producer's push:
        // where T can be made empty the room is also written once, so that no push meets a fresh page.
        if (out.capacity() < capacity_) {
            if constexpr (std::is_default_constructible_v<T>) {
                out.resize(capacity_);
                out.clear();
            } else {
                out.reserve(capacity_);
            }
        }
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, deadline, [this] { return queued() > 0 || closed_; });
        drop_taken();
        out.swap(values_);
        deliveries_.clear();
        may_drop_queued_ = 0;
        return out.size();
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
        return queued();
    }
    [[nodiscard]] ChannelCounters counters() const {
        const std::scoped_lock lock(mutex_);
        return counters_;
    }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] std::size_t hard_limit() const { return hard_limit_; }

private:
    [[nodiscard]] std::size_t queued() const { return values_.size() - head_; }

    // At or past capacity: whether a message of `delivery` may still go in, displacing the
    // oldest may-drop message when that is how it fits.
    bool make_room(Delivery delivery) {
        if (delivery == Delivery::MayDrop) {
            ++counters_.dropped;
            return false;
        }
        if (may_drop_queued_ > 0) {
            const auto oldest = std::find(deliveries_.begin() + static_cast<std::ptrdiff_t>(head_), deliveries_.end(),
                                          Delivery::MayDrop);
            values_.erase(values_.begin() + (oldest - deliveries_.begin()));
            deliveries_.erase(oldest);
            --may_drop_queued_;
            ++counters_.dropped;
            return true;
        }
        if (queued() < hard_limit_) {
            return true;
        }
        ++counters_.refused;
        return false;
    }

    std::optional<T> take_front() {
        if (queued() == 0) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(values_[head_]));
        may_drop_queued_ -= deliveries_[head_] == Delivery::MayDrop ? 1 : 0;
        ++head_;
        if (head_ == values_.size()) {
            // Emptied: the storage is kept for the next messages.
            values_.clear();
            deliveries_.clear();
            head_ = 0;
        } else if (head_ >= compact_after && 2 * head_ >= values_.size()) {
            drop_taken();
        }
        return value;
    }

    // Removes the slots of messages already taken from the front.
    void drop_taken() {
        values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(head_));
        deliveries_.erase(deliveries_.begin(), deliveries_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }

    // How many taken slots may pile up at the front before they are removed.
    static constexpr std::size_t compact_after = 1024;

    const std::size_t capacity_;
    const std::size_t hard_limit_;
    // A leaf lock, held only to move messages in or out; waiters are woken after it is released.
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    // The queue is values_[head_..]: slots before head_ were taken and are only moved-from.
    std::vector<T> values_;
    std::vector<Delivery> deliveries_;
    std::size_t head_ = 0;
    std::size_t may_drop_queued_ = 0;
    ChannelCounters counters_;
    bool closed_ = false;
};

}  // namespace vokta::common
