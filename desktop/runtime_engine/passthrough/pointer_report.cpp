#include "desktop/runtime_engine/passthrough/pointer_report.hpp"

namespace vokta::runtime_engine::passthrough {

vokta::hid::AbsolutePointerReport pack_pointer_report(std::uint8_t buttons, double x_percent, double y_percent,
                                                      std::int8_t wheel) {
    return vokta::hid::absolute_pointer_report(buttons, x_percent, y_percent, wheel);
}

}  // namespace vokta::runtime_engine::passthrough
