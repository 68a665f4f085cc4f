#include "desktop/runtime_engine/fingers/ios_frame.hpp"

#include <algorithm>

namespace vokta::runtime_engine::fingers {
namespace {

constexpr std::size_t contact_bytes = 5;

std::uint16_t read_u16(const vokta::hid::MultiTouchReport& frame, std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] | (frame[at + 1] << 8));
}

}  // namespace

double percent_of_hid(std::uint16_t value) {
    return static_cast<double>(value) * 100.0 / vokta::hid::kMaxReportCoordinate;
}

vokta::hid::TouchContact lifted_at(HidPoint point) {
    return {.down = false, .x_percent = percent_of_hid(point.x), .y_percent = percent_of_hid(point.y)};
}

vokta::hid::MultiTouchReport all_up_frame(const ContactCoords& last) {
    std::array<vokta::hid::TouchContact, vokta::hid::kTouchSlots> contacts{};
    for (std::size_t slot = 0; slot < contacts.size(); ++slot) {
        contacts[slot] = lifted_at(last[slot]);
    }
    return vokta::hid::multi_touch_report(contacts);
}

void write_auxiliary(vokta::hid::MultiTouchReport& frame, std::size_t slot) {
    std::array<vokta::hid::TouchContact, vokta::hid::kTouchSlots> one{};
    one[slot] = {
        .down = true, .x_percent = percent_of_hid(auxiliary_point.x), .y_percent = percent_of_hid(auxiliary_point.y)};
    const vokta::hid::MultiTouchReport built = vokta::hid::multi_touch_report(one);
    const std::size_t at = slot * contact_bytes;
    std::copy_n(built.begin() + static_cast<std::ptrdiff_t>(at), contact_bytes,
                frame.begin() + static_cast<std::ptrdiff_t>(at));
}

ContactCoords frame_coords(const vokta::hid::MultiTouchReport& frame) {
    ContactCoords coords{};
    for (std::size_t slot = 0; slot < coords.size(); ++slot) {
        const std::size_t at = slot * contact_bytes;
        coords[slot] = {read_u16(frame, at + 1), read_u16(frame, at + 3)};
    }
    return coords;
}

}  // namespace vokta::runtime_engine::fingers
