#pragma once
// The mapping profile the road drives, and where each of its mappings must touch the phone.
// Random offsets, jitter and human-like movement are off, so every position is exact.
#include <string>

#include "testing/hid_reports/contact_tracker.hpp"

namespace vokta::testing::road {

// Keys as X keysym names, bound to the profile's mappings.
namespace keys {
inline constexpr const char* kTap = "j";
inline constexpr const char* kPadUp = "w";
inline constexpr const char* kAimingToggle = "q";
inline constexpr const char* kCaptureToggle = "Alt_R";  // alone: the mapping window takes the mouse
inline constexpr const char* kMacro = "m";
inline constexpr const char* kPassthroughToggle = "F11";  // the engine's default keyboard-mode hotkey
inline constexpr const char* kPassthrough = "k";          // bound to nothing
}  // namespace keys

inline constexpr std::uint8_t kPassthroughUsage = 0x0E;  // K

// Surface positions in percent, chosen to land on whole device pixels of a 1080 x 1920 phone.
struct SurfacePoint {
    double x = 0;
    double y = 0;
};
inline constexpr SurfacePoint kTapAt{30, 60};
inline constexpr SurfacePoint kPadCentre{25, 70};
inline constexpr double kPadRadius = 10;  // percent of the short side
inline constexpr double kPadMaxStepPx = 12;
inline constexpr SurfacePoint kAimingAt{70, 40};
inline constexpr SurfacePoint kMacroFirst{10, 20};
inline constexpr SurfacePoint kMacroSecond{20, 30};

// Where a surface point lands in report coordinates: the engine starts landscape, so the phone's
// x runs along the surface's y and its y against the surface's x.
hid_reports::ReportPoint on_phone(SurfacePoint at);

std::string road_profile_json();

}  // namespace vokta::testing::road
