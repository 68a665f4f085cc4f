#pragma once
// A value shared by reference counting on one thread, with a run-time check for exclusive
// access: a borrow that finds the value already borrowed (a re-entrant call through a callback)
// fails instead of waiting. Single-threaded by design: nothing here is atomic.
#include <utility>

namespace vokta::runtime_engine::fingers {

template <class T>
class BorrowCell {
public:
    // Exclusive access while it lives; empty when the borrow failed.
    class Borrow {
    public:
        Borrow() = default;
        explicit Borrow(BorrowCell* cell) : cell_(cell) { cell_->borrowed_ = true; }
        Borrow(Borrow&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
        Borrow& operator=(Borrow&& other) noexcept {
            if (this != &other) {
                release();
                cell_ = std::exchange(other.cell_, nullptr);
            }
            return *this;
        }
        Borrow(const Borrow&) = delete;
        Borrow& operator=(const Borrow&) = delete;
        ~Borrow() { release(); }

        explicit operator bool() const { return cell_ != nullptr; }
        T& operator*() const { return cell_->value_; }
        T* operator->() const { return &cell_->value_; }

    private:
        void release() {
            if (cell_ != nullptr) {
                cell_->borrowed_ = false;
                cell_ = nullptr;
            }
        }
        BorrowCell* cell_ = nullptr;
    };

    template <class... Args>
    explicit BorrowCell(Args&&... args) : value_(std::forward<Args>(args)...) {}
    BorrowCell(const BorrowCell&) = delete;
    BorrowCell& operator=(const BorrowCell&) = delete;

    [[nodiscard]] Borrow try_borrow() { return borrowed_ ? Borrow() : Borrow(this); }
    [[nodiscard]] bool borrowed() const { return borrowed_; }

private:
    T value_;
    bool borrowed_ = false;
};

}  // namespace vokta::runtime_engine::fingers
