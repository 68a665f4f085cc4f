#include "desktop/runtime_engine/pointer_mirror/pointer_mirror.hpp"

#include <utility>

#include "common/numeric.hpp"
#include "desktop/runtime_engine/passthrough/pointer_report.hpp"
#include "hid/hid_device.hpp"

namespace vokta::runtime_engine::pointer_mirror {

PointerMirror::PointerMirror(std::shared_ptr<PointerReportSender> sender, std::shared_ptr<PointerMirrorTrace> trace,
                             const platform::MonotonicClock& clock)
    : sender_(std::move(sender)), trace_(std::move(trace)), clock_(&clock) {}

void PointerMirror::ruzadi_pointer_position(double x_percent, double y_percent) {
    const vokta::hid::AbsolutePointerReport report = passthrough::pack_pointer_report(0, x_percent, y_percent, 0);
    const auto sent = sender_->send_report(vokta::hid::hid_id(vokta::hid::HidDeviceKind::Mouse),
                                           std::vector<std::uint8_t>(report.begin(), report.end()));
    if (trace_ && trace_->on()) {
        PointerMirrorEntry entry{.at = clock_->now(), .report = report, .outcome = failed_send};
        if (sent) {
            entry.outcome = common::saturating_cast<std::int64_t>(sent->seq);
        }
        trace_->post_pointer_mirror(entry);
    }
}

}  // namespace vokta::runtime_engine::pointer_mirror
