#pragma once
// The phone app's raw-coordinate test surface over a simulated touch screen. The desktop's
// touch reports reach it (from whichever carrier a test uses) and land through the screen's own
// geometry; it answers the desktop's calibration requests as the app does: a display-state
// document and a readiness report after SET_ROTATION, a hit report per touch-down, a geometry
// report after GEOM_PROBE, a move to another display on RELAUNCH, an error report when scripted.
// It keeps no clock: callers pass the time, and delayed hits come out of `due`.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "testing/hid_reports/contact_tracker.hpp"
#include "testing/phone_app/phone_messages.hpp"
#include "testing/phone_app/screen_geometry.hpp"

namespace vokta::testing::phone_app {

// Which readiness report follows SET_ROTATION: RAW_TEST_READY2, the legacy RAW_TEST_READY, or none.
enum class ReadyForm : std::uint8_t { Current, Legacy, None };

// An error report ("CAL ERROR <args>") sent right after the `after_downs`-th touch-down.
struct ScreenErrorPlan {
    std::size_t after_downs = 1;
    std::string args = "capture_lost surface_destroyed";
};

struct TouchScreenScript {
    ScreenGeometry geometry{};
    // ---- The display-state document (DSTATE) ----
    std::string device_model = "Pixel 8";
    std::string topology_kind = "internal";
    std::optional<std::int64_t> target_display_id{};
    std::string extra_members{};  // raw JSON members added to the document, e.g. R"("externalDisplays":[])"
    // ---- Displays ----
    std::int32_t display_id = 0;                 // where the test surface is at the start
    std::vector<std::int32_t> dark_displays{};   // touches on these displays reach no capture surface
    std::optional<std::int32_t> relaunch_to{};   // RELAUNCH moves here instead of to the display asked for
    // ---- Answers ----
    ReadyForm ready = ReadyForm::Current;
    bool answer_geom_probe = true;
    bool state_on_rotation = true;               // a DSTATE goes before every readiness report
    std::chrono::milliseconds hit_delay{0};      // hit reports leave this long after their touch-down
    // The hit of the n-th touch-down (from 0, over the screen's life) leaves this late instead.
    std::map<std::size_t, std::chrono::milliseconds> touch_delays{};
    std::vector<std::string> degraded{};         // the readiness and geometry reports' "degraded" items
    std::optional<std::array<double, 4>> window{};  // left, top, right, bottom; none: the whole screen
    std::optional<ScreenErrorPlan> error{};
};

// One touch-down as the screen took it.
struct TouchRecord {
    std::chrono::steady_clock::time_point at{};
    hid_reports::TouchPoint point{};
    SurfaceDirection direction = SurfaceDirection::Portrait;
    std::int32_t display_id = 0;
    std::optional<ScreenPixel> landed{};  // none: on a letterbox bar or a dark display
    bool reported = false;                // a hit report left or is due for it
};

// What the screen gives its phone to send: a calibration report under the screen's session, or
// a display-state document.
struct ScreenOutput {
    enum class Kind : std::uint8_t { Report, DisplayState };
    Kind kind = Kind::Report;
    std::string name;  // the report's name; empty for a document
    std::string text;  // the report's arguments, or the document
};

class TouchScreen {
public:
    explicit TouchScreen(TouchScreenScript script = {});

    // Replaces the script. The session, direction and record stay; so does the display, unless
    // the new script starts on another display than the old one did.
    void set_script(TouchScreenScript script);
    const TouchScreenScript& script() const { return script_; }

    // A calibration request the phone acknowledged for the first time. BEGIN (or any request)
    // opens the session under its id, END closes it; SET_ROTATION, GEOM_PROBE and RELAUNCH are
    // answered as the script says.
    std::vector<ScreenOutput> on_request(const CalRequest& request, std::chrono::steady_clock::time_point now);
    // One HID report that reached the phone; anything but a single-contact touch report is ignored.
    std::vector<ScreenOutput> on_report(std::span<const std::uint8_t> report,
                                        std::chrono::steady_clock::time_point now);
    // The delayed hit reports whose time has come.
    std::vector<ScreenOutput> due(std::chrono::steady_clock::time_point now);

    // The document as the screen stands now (direction, display, epoch).
    std::string display_state_document() const;

    const std::vector<TouchRecord>& touches() const { return touches_; }
    const std::optional<std::string>& session_id() const { return session_id_; }
    SurfaceDirection direction() const { return direction_; }
    std::int32_t display_id() const { return display_id_; }
    std::uint64_t topology_epoch() const { return epoch_; }

private:
    struct PendingHit {
        std::chrono::steady_clock::time_point due{};
        std::string args;
    };

    std::string geometry_args() const;
    std::string legacy_ready_args() const;
    std::vector<ScreenOutput> rotated(const std::string& detail);
    std::vector<ScreenOutput> relaunched(const std::string& detail);
    bool dark() const;

    TouchScreenScript script_;
    std::optional<std::string> session_id_;
    SurfaceDirection direction_ = SurfaceDirection::Portrait;
    std::int32_t display_id_ = 0;
    std::uint64_t epoch_ = 1;
    hid_reports::ContactTracker contacts_;
    std::vector<TouchRecord> touches_;
    std::vector<PendingHit> pending_;
};

}  // namespace vokta::testing::phone_app
