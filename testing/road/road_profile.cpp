#include "testing/road/road_profile.hpp"

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "hid/hid_report.hpp"

namespace vokta::testing::road {
namespace {

using json = vokta::json::Value;

json at(SurfacePoint p) { return {{"x", p.x}, {"y", p.y}}; }
json key(const char* name) { return {{"keyName", name}}; }
// The keys a mapping listens to; its own binding fields say what each key does.
json keys_of(std::initializer_list<const char*> names) {
    json out = json::array();
    for (const char* name : names) out.push_back(key(name));
    return out;
}
json tap_command(SurfacePoint p) { return {{"commandType", "TapCommand"}, {"position", at(p)}, {"duration", 40}}; }

}  // namespace

hid_reports::ReportPoint on_phone(SurfacePoint p) {
    return {vokta::hid::report_coordinate(p.y), vokta::hid::report_coordinate(100.0 - p.x)};
}

std::string road_profile_json() {
    const json mappings = json::array({
        {{"mappingType", "Tap"},
         {"id", "tap"},
         {"position", at(kTapAt)},
         {"shortcuts", keys_of({"KEYCODE_J"})},
         {"shortcut", key("KEYCODE_J")},
         {"mode", "Sync"}},
        {{"mappingType", "Dpad"},
         {"id", "pad"},
         {"position", at(kPadCentre)},
         {"shortcuts", keys_of({"KEYCODE_W", "KEYCODE_S", "KEYCODE_A", "KEYCODE_D"})},
         {"radius", kPadRadius},
         {"minStepSize", 4},
         {"maxStepSize", kPadMaxStepPx},
         {"frequency", 60},
         {"up", key("KEYCODE_W")},
         {"down", key("KEYCODE_S")},
         {"left", key("KEYCODE_A")},
         {"right", key("KEYCODE_D")},
         {"releaseDelay", 0},
         {"enableHumanLikeMovement", false},
         {"randomOffset", 0},
         {"enableJitter", false}},
        {{"mappingType", "Aiming"},
         {"id", "aim"},
         {"position", at(kAimingAt)},
         {"shortcuts", keys_of({"KEYCODE_Q"})},
         {"shortcut", key("KEYCODE_Q")},
         {"sensitivity", {{"x", 1}, {"y", 1}}},
         {"hasBoundary", false},
         {"recenterMode", "Default"}},
        {{"mappingType", "Macro"},
         {"id", "macro"},
         {"shortcuts", keys_of({"KEYCODE_M"})},
         {"shortcut", key("KEYCODE_M")},
         {"states", json::array({{{"keyDownCommands", json::array({tap_command(kMacroFirst),
                                                                   {{"commandType", "DelayCommand"}, {"delay", 40}},
                                                                   tap_command(kMacroSecond)})},
                                  {"loopType", "Hold"},
                                  {"loopInterval", 0}}})}},
    });
    const json profile = {
        {"schemaVersion", 1},
        {"minClientVersion", "0.1.0"},
        {"profileId", "road-profile"},
        {"name", "Road profile"},
        {"channels", json::array({"pad", "keyboard"})},
        {"globalSettings", {{"enableRandomOffset", false}, {"randomOffset", 0}}},
        {"scenes",
         json::array({{{"id", "main"}, {"name", "Main"}, {"enableRandomOffset", false}, {"mappings", mappings}}})},
    };
    return profile.dump(2);
}

}  // namespace vokta::testing::road
