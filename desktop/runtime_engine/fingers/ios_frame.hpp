#pragma once
// Pieces of the ten-contact frame the iOS path sends: the all-up frame, the auxiliary contact
// and the coordinates each contact carried. The layout itself is the HID layer's.
#include <array>
#include <cstdint>
#include <span>

#include "hid/hid_report.hpp"

namespace vokta::runtime_engine::fingers {

struct HidPoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const HidPoint&, const HidPoint&) = default;
};

using ContactCoords = std::array<HidPoint, vokta::hid::kTouchSlots>;

// The auxiliary contact sits in a corner of the surface, in raw HID units.
inline constexpr HidPoint auxiliary_point{8, 32751};

// The percent value that the report builder turns back into exactly `value`.
double percent_of_hid(std::uint16_t value);

// A contact written up at the coordinates it was last sent with.
vokta::hid::TouchContact lifted_at(HidPoint point);

// Every contact up at its last coordinates.
vokta::hid::MultiTouchReport all_up_frame(const ContactCoords& last);

// Writes the auxiliary contact into `slot` of the frame as down.
void write_auxiliary(vokta::hid::MultiTouchReport& frame, std::size_t slot);

// The X and Y each contact carries in `frame`.
ContactCoords frame_coords(const vokta::hid::MultiTouchReport& frame);

}  // namespace vokta::runtime_engine::fingers
