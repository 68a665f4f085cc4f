#pragma once
// The engine input queue's ring: a circular buffer that grows by doubling and never shrinks, so
// a queue that has reached its working depth pushes and drains without allocating.
#include <cstddef>
#include <utility>
#include <vector>

namespace vokta::runtime_engine::engine_bridge {

template <class T>
class RecordRing {
public:
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t capacity() const { return slots_.size(); }

    // Element i counted from the front (the oldest).
    T& operator[](std::size_t i) { return slots_[wrap(head_ + i)]; }
    const T& operator[](std::size_t i) const { return slots_[wrap(head_ + i)]; }
    T& back() { return (*this)[size_ - 1]; }

    void push_back(T value) {
        if (size_ == slots_.size()) {
            grow();
        }
        slots_[wrap(head_ + size_)] = std::move(value);
        ++size_;
    }

    // The oldest element; its slot is left holding a fresh T, so nothing it owned lingers.
    T pop_front() {
        T out = std::exchange(slots_[head_], T{});
        head_ = wrap(head_ + 1);
        --size_;
        return out;
    }

    // Removes every element `cancel` picks, keeping the order of the rest; how many went.
    template <class Pred>
    std::size_t remove_if(Pred&& cancel) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            T& element = (*this)[i];
            if (cancel(std::as_const(element))) {
                continue;
            }
            if (kept != i) {
                (*this)[kept] = std::move(element);
            }
            ++kept;
        }
        for (std::size_t i = kept; i < size_; ++i) {
            (*this)[i] = T{};
        }
        const std::size_t removed = size_ - kept;
        size_ = kept;
        return removed;
    }

private:
    static constexpr std::size_t first_capacity = 16;

    [[nodiscard]] std::size_t wrap(std::size_t index) const {
        return index >= slots_.size() ? index - slots_.size() : index;
    }

    void grow() {
        std::vector<T> larger(slots_.empty() ? first_capacity : slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) {
            larger[i] = std::move((*this)[i]);
        }
        slots_ = std::move(larger);
        head_ = 0;
    }

    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vokta::runtime_engine::engine_bridge
