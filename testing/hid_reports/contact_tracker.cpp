#include "testing/hid_reports/contact_tracker.hpp"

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

}  // namespace vokta::testing::hid_reports
