#include "testing/hid_reports/contact_tracker.hpp"

#include <bit>

namespace vokta::testing::hid_reports {

void ContactTracker::feed(const TouchPoint& point) {
    const std::size_t index = fed_++;
    const ReportPoint at{point.x, point.y};
    const auto open = open_.find(point.contact);
    if (point.touching) {
        down_[point.contact] = at;
        if (open == open_.end()) {
            open_[point.contact] = paths_.size();
            paths_.push_back(ContactPath{point.contact, index, {at}, false});
        } else if (paths_[open->second].points.back() != at) {
            paths_[open->second].points.push_back(at);
        }
    } else {
        down_.erase(point.contact);
        if (open != open_.end()) {
            ContactPath& path = paths_[open->second];
            if (path.points.back() != at) path.points.push_back(at);
            path.lifted = true;
            open_.erase(open);
        }
    }
    if (point.contacts_down != down_.size()) ++count_mismatches_;
}

void ContactTracker::feed(const std::vector<TouchPoint>& points) {
    for (const TouchPoint& point : points) feed(point);
}

namespace {
constexpr std::size_t kSingleContactSize = 11;
constexpr std::uint8_t kSlots = 10;
constexpr std::size_t kSlotSize = 5;

std::uint32_t u16_at(std::span<const std::uint8_t> report, std::size_t at) {
    return static_cast<std::uint32_t>(report[at] | (report[at + 1] << 8));
}
}  // namespace

void TouchFold::feed(std::span<const std::uint8_t> report) {
    if (report.size() == kSingleContactSize) {
        if (const auto point = decode_touch(report)) tracker_.feed(*point);
        return;
    }
    if (report.size() < kSlots * kSlotSize) return;
    std::uint16_t now_down = 0;
    for (std::uint8_t slot = 0; slot < kSlots; ++slot) {
        if ((report[slot * kSlotSize] & 1U) != 0) now_down = static_cast<std::uint16_t>(now_down | (1U << slot));
    }
    const auto count = static_cast<std::uint8_t>(std::popcount(now_down));
    for (std::uint8_t slot = 0; slot < kSlots; ++slot) {
        const bool down = (now_down & (1U << slot)) != 0;
        const bool was_down = (down_ & (1U << slot)) != 0;
        if (!down && !was_down) continue;
        const std::size_t at = slot * kSlotSize;
        tracker_.feed(TouchPoint{down, static_cast<std::uint8_t>(report[at] >> 4), u16_at(report, at + 1),
                                 u16_at(report, at + 3), count});
    }
    down_ = now_down;
}

}  // namespace vokta::testing::hid_reports
