#pragma once
// The two environment switches of the finger table. Each is read once per process through the
// replaceable environment reader; the read_ forms parse a given reader, for tests.
#include "platform/environment.hpp"

namespace vokta::runtime_engine::fingers {

inline constexpr const char* aiming_high_slots_var = "VOKTA_AIMING_HIGH_SLOTS";
inline constexpr const char* ios_three_touch_compat_var = "VOKTA_IOS_THREE_TOUCH_COMPAT";

// On for "1" or "true" in any letter case (logged once), off otherwise.
bool read_aiming_high_slots(const platform::Environment& environment);
// Off for "0" or "false" in any letter case, on otherwise (unset included).
bool read_ios_three_touch_compat(const platform::Environment& environment);

bool aiming_high_slots();
bool ios_three_touch_compat();

}  // namespace vokta::runtime_engine::fingers
