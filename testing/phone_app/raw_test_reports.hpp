#pragma once
// The argument texts of the phone's raw-coordinate test reports (CAL RAW_TEST_READY,
// RAW_TEST_HIT, RAW_TEST_READY2 and RAW_TEST_GEOM), for tests that play the phone's side of a
// calibration session: send them with PhoneApp::send_cal_report.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vokta::testing::phone_app {

struct RawTestReady {
    std::string target = "portrait";
    std::uint32_t w = 1080;
    std::uint32_t h = 2400;
    std::uint16_t rotation = 0;
    std::uint32_t cap_w = 1080;
    std::uint32_t cap_h = 2400;
    std::int32_t display_id = 0;
};

struct RawTestHit {
    std::string target = "portrait";
    std::int32_t action_masked = 0;  // 0: a touch going down
    std::int32_t device_id = 3;
    std::uint32_t source = 4098;     // a touch screen
    std::int32_t tool_type = 1;      // a finger
    std::uint32_t pointer_count = 1;
    double raw_x = 540.0;
    double raw_y = 1200.0;
    double x = 540.0;
    double y = 1200.0;
    std::uint64_t event_time_ms = 1000;
    std::uint64_t down_time_ms = 1000;
};

struct RawTestGeometry {
    RawTestReady surface{};
    std::array<double, 4> window{0.0, 0.0, 1080.0, 2400.0};  // left, top, right, bottom
    std::array<std::uint32_t, 2> real{1080, 2400};
    std::optional<std::string> source{};         // "src"
    std::optional<std::int32_t> resource_orientation{};  // "res"
    std::vector<std::string> degraded{};         // empty: "degraded=none"
};

// A number as the phone writes it: the shortest decimal that reads back as the same double.
std::string report_decimal(double value);

// The 7 positional words of RAW_TEST_READY.
std::string raw_test_ready_args(const RawTestReady& ready);
// The 12 positional words of RAW_TEST_HIT.
std::string raw_test_hit_args(const RawTestHit& hit);
// The key=value words of RAW_TEST_READY2 and RAW_TEST_GEOM.
std::string raw_test_geometry_args(const RawTestGeometry& geometry);

}  // namespace vokta::testing::phone_app
