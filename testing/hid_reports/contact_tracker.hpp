#pragma once
// Folds the phone's touch reports, in arrival order, into what its touch screen shows: which
// contacts are down and where, and each contact's path from its touch-down to its lift.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "testing/hid_reports/hid_reports.hpp"

namespace vokta::testing::hid_reports {

struct ReportPoint {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const ReportPoint&, const ReportPoint&) = default;
};

// One touch from down to up (or to now, while still down).
struct ContactPath {
    std::uint8_t contact = 0;
    std::size_t first_report = 0;  // index of its touch-down in the fed reports
    std::vector<ReportPoint> points;  // the down, every move, and the lift's position
    bool lifted = false;
};

class ContactTracker {
public:
    void feed(const TouchPoint& point);
    void feed(const std::vector<TouchPoint>& points);

    // Contact id → position, for the contacts down now.
    const std::map<std::uint8_t, ReportPoint>& down() const { return down_; }
    // Every touch in the order its contact went down.
    const std::vector<ContactPath>& paths() const { return paths_; }
    std::size_t reports_seen() const { return fed_; }
    // A report whose contacts-down count disagrees with the contacts this tracker sees down.
    std::size_t count_mismatches() const { return count_mismatches_; }

private:
    std::map<std::uint8_t, ReportPoint> down_;
    std::map<std::uint8_t, std::size_t> open_;  // contact → index into paths_
    std::vector<ContactPath> paths_;
    std::size_t fed_ = 0;
    std::size_t count_mismatches_ = 0;
};

// Both touch report forms, folded as the contact changes the phone's touch screen sees: the
// single-contact report (11 bytes) and the bridge's ten-contact frame for an iPhone (ten slots of
// tip and contact id, x and y little-endian 16-bit).
class TouchFold {
public:
    void feed(std::span<const std::uint8_t> report);
    [[nodiscard]] const ContactTracker& tracker() const { return tracker_; }

private:
    ContactTracker tracker_;
    std::uint16_t down_ = 0;
};

}  // namespace vokta::testing::hid_reports
