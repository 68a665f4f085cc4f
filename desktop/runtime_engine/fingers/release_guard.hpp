#pragma once
// Folds the lifts of a reset of all input into one iOS frame: while a guard is open the table
// sends no frames, and finishing it sends the single all-up frame. A guard dropped at a moment
// the table is borrowed cannot reach it; it then latches the session fault instead of blocking.
#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/runtime_engine/fingers/borrow_cell.hpp"
#include "desktop/runtime_engine/fingers/finger_table.hpp"

namespace vokta::runtime_engine::fingers {

using FingerCell = BorrowCell<FingerTable>;

class ReleaseGuard {
public:
    // Call while no table operation runs. Outside iOS mode the guard does nothing.
    static ReleaseGuard begin(const std::shared_ptr<FingerCell>& table);

    ReleaseGuard(ReleaseGuard&& other) noexcept;
    ReleaseGuard& operator=(ReleaseGuard&&) = delete;
    ReleaseGuard(const ReleaseGuard&) = delete;
    ReleaseGuard& operator=(const ReleaseGuard&) = delete;
    ~ReleaseGuard();

    // Closes the batch; call while no table operation runs.
    void finish();

private:
    ReleaseGuard() = default;
    void close();

    std::shared_ptr<FingerCell> table_;  // set only while an iOS batch is open
    std::shared_ptr<engine_bridge::TouchOutputSink> sink_;
    std::shared_ptr<bool> guard_failed_;
    std::optional<std::uint64_t> generation_;
};

}  // namespace vokta::runtime_engine::fingers
