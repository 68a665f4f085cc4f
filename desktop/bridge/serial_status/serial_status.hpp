#pragma once
// The serial link's diagnostics as the web app's diagnostics page shows them: the active link
// with its touch-move cadence and load clamp, the writer's last window and its figures since the
// last diagnostics reset, the firmware's load, the egress rates and the cursor census with its
// balances.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_diag/egress.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/writer_stats.hpp"
#include "desktop/bridge/serial_status/diag_figures.hpp"

namespace vokta::serial_status {

// The cursor link's side: the rate its cursor stream aims at (125 Hz, or 60 Hz while the phone
// is reached through the bridge).
class CursorTargetRate {
public:
    virtual ~CursorTargetRate() = default;
    [[nodiscard]] virtual std::uint32_t cursor_target_hz() const = 0;
};

// The rate while no phone is linked.
inline constexpr std::uint32_t unlinked_cursor_target_hz = 125;

struct SerialLinkStatus {
    std::optional<std::string> port;
    bool alive = false;
    std::optional<std::uint32_t> touch_move_hz;
    std::uint32_t cursor_effective_hz = 0;
    std::uint32_t touch_move_base_hz = serial_link::default_touch_cadence_hz;
    bool touch_move_clamped = false;
    bool load_clamp_enabled = false;
    std::uint32_t max_batch_bytes = serial_link::write_byte_budget;
    std::optional<serial_link::WriterWindowSnapshot> write;
    std::optional<serial_link::WriterWindowSnapshot> write_run;
    std::optional<serial_link::FirmwareLoadStats> firmware_load;
    serial_diag::EgressRates egress;
    serial_diag::CursorCensus cursor_census;
    serial_diag::CursorConservation cursor_conservation;
};

// Never fails: whatever is missing (no link, no window yet, no firmware line) is absent or 0.
SerialLinkStatus serial_status(serial_link::BridgeLinkRegistry& registry, std::uint32_t cursor_target_hz,
                               const DiagFigures& figures = {});

// The status in the JSON form the diagnostics page reads.
json::Value status_json(const SerialLinkStatus& status);

}  // namespace vokta::serial_status

template <>
struct vokta::json::Record<vokta::serial_status::SerialLinkStatus> {
    using T = vokta::serial_status::SerialLinkStatus;
    static constexpr std::string_view name = "SerialLinkStatus";
    static constexpr auto fields = std::tuple{
        field("port", &T::port),
        field("alive", &T::alive),
        field("touchMoveHz", &T::touch_move_hz),
        field("cursorEffectiveHz", &T::cursor_effective_hz),
        field("touchMoveBaseHz", &T::touch_move_base_hz),
        field("touchMoveClamped", &T::touch_move_clamped),
        field("loadClampEnabled", &T::load_clamp_enabled),
        field("maxBatchBytes", &T::max_batch_bytes),
        field("write", &T::write),
        field("writeRun", &T::write_run),
        field("firmwareLoad", &T::firmware_load),
        field("egress", &T::egress),
        field("cursorCensus", &T::cursor_census),
        field("cursorConservation", &T::cursor_conservation),
    };
};
