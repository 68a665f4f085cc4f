#include "desktop/runtime_engine/passthrough/pointer_report.hpp"

namespace vokta::runtime_engine::passthrough {

vokta_pal::AbsolutePointerReport pack_pointer_report(std::uint8_t buttons, double x_percent,
                                                      double y_percent, std::int8_t wheel) {
    return vokta_pal::absolute_pointer_report(buttons, x_percent, y_percent, wheel);
}

}  // namespace vokta::runtime_engine::passthrough
