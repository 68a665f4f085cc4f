#include "desktop/runtime_engine/profile/macro_mapping.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/runtime_engine/profile/mapping.hpp"
#include "desktop/runtime_engine/profile/test_support.hpp"

namespace vokta::runtime_engine::profile {
namespace {

using test_support::json_of;
using test_support::key;

MacroMapping macro(std::string_view members) {
    const auto mapping = Mapping::from_value(
        json_of(std::string(R"({"mappingType":"Macro")") + (members.empty() ? "" : ",") + std::string(members) + "}"));
    if (!mapping || mapping->kind() != MapperKind::Macro) {
        ADD_FAILURE() << "a macro entry was left out: " << members;
        return MacroMapping{};
    }
    return std::get<MacroMapping>(mapping->record);
}

MacroCommand command(std::string_view text) { return MacroCommand::from_value(json_of(text)); }

MacroState state(std::vector<MacroCommand> down, std::vector<MacroCommand> loop, std::vector<MacroCommand> up,
                 MacroLoopType type, double interval) {
    return MacroState{std::move(down), std::move(loop), std::move(up), type, interval};
}

const MacroCommand kTap{TapCommand{Position{10.0, 20.0}, 50.0}};
constexpr const char* kTapText = R"({"commandType":"TapCommand","position":[10,20],"duration":50})";

TEST(MacroMapping, WithoutStatesRunsTheEntrysOwnListsEvery100ms) {
    for (const char* states : {"", R"("states":[],)", R"("states":{},)", R"("states":7,)"}) {
        const auto decoded = macro(std::string(states) + R"("keyDownCommands":[)" + kTapText + R"(],"loopCommands":[)" +
                                   kTapText + "]");
        ASSERT_EQ(decoded.states.size(), 1u) << states;
        EXPECT_EQ(decoded.states[0], state({kTap}, {}, {}, MacroLoopType::Hold, 100.0)) << states;
    }
    EXPECT_EQ(macro("").states, std::vector{state({}, {}, {}, MacroLoopType::Hold, 100.0)});
}

TEST(MacroMapping, EveryStateElementGivesAState) {
    const auto decoded = macro(std::string(R"("keyDownCommands":[)") + kTapText +
                               R"(],"states":[
        {},
        null,
        {"loopType":"Release","loopInterval":250,"stateName":"ignored",
         "keyDownCommands":[)" +
                               kTapText + R"(],"loopCommands":[{"commandType":"ResetCommand"}],
         "keyUpCommands":"not a list"},
        {"loopInterval":"soon","keyUpCommands":[)" +
                               kTapText + R"(]},
        {"loopType":{"Release":null}},
        ["Release", 40],
        ["Release"],
        ["Release", 40, 1],
        "text", 3, true
    ])");
    const MacroState plain = state({}, {}, {}, MacroLoopType::Hold, 0.0);
    const std::vector<MacroState> expected = {
        plain,  // the entry's own keyDownCommands are not read once states are given
        plain,
        state({kTap}, {MacroCommand{ResetCommand{}}}, {}, MacroLoopType::Release, 250.0),
        state({}, {}, {kTap}, MacroLoopType::Hold, 0.0),
        state({}, {}, {}, MacroLoopType::Release, 0.0),
        state({}, {}, {}, MacroLoopType::Release, 40.0),
        state({}, {}, {}, MacroLoopType::Release, 0.0),
        plain,  // an over-long positional form counts as a fault
        plain,
        plain,
        plain,
    };
    EXPECT_EQ(decoded.states, expected);
}

TEST(MacroMapping, BadBindingsEmptyAllThreeAndKeepTheStates) {
    const auto good = macro(R"("shortcuts":[["KEYCODE_M"],["KEYCODE_N"]],"shortcut":["KEYCODE_M"],
        "resetShortcut":["KEYCODE_N"],"id":"ignored","position":[1,2],"states":[{}])");
    EXPECT_EQ(good.shortcuts, (std::vector{key("KEYCODE_M"), key("KEYCODE_N")}));
    EXPECT_EQ(good.shortcut, key("KEYCODE_M"));
    EXPECT_EQ(good.reset_shortcut, key("KEYCODE_N"));

    for (const char* bad :
         {R"("resetShortcut":null)", R"("shortcut":7)", R"("shortcuts":[["KEYCODE_M", "", false, "Sync", 1]])"}) {
        const auto decoded = macro(std::string(R"("shortcuts":[["KEYCODE_M"]],"shortcut":["KEYCODE_M"],)") + bad +
                                   R"(,"states":[{"loopInterval":5}])");
        EXPECT_TRUE(decoded.shortcuts.empty()) << bad;
        EXPECT_EQ(decoded.shortcut, Shortcut{}) << bad;
        EXPECT_EQ(decoded.reset_shortcut, Shortcut{}) << bad;
        EXPECT_EQ(decoded.states, std::vector{state({}, {}, {}, MacroLoopType::Hold, 5.0)}) << bad;
    }
}

struct CommandCase {
    const char* text;
    MacroCommand expected;
};

TEST(MacroCommand, ResolvesEachKindFromItsMembers) {
    const std::vector<CommandCase> cases = {
        {kTapText, kTap},
        {R"({"commandType":"ShortcutCommand","shortcut":["KEYCODE_B"],"action":"Down"})",
         {ShortcutCommand{key("KEYCODE_B"), ShortcutAction::Down}}},
        {R"({"commandType":"ShortcutCommand","shortcut":["KEYCODE_B"]})",
         {ShortcutCommand{key("KEYCODE_B"), ShortcutAction::DownAndUp}}},
        {R"({"commandType":"AimingModeCommand","aimingType":"Off"})",
         {AimingModeCommand{MacroAimingType::Off, Position{50.0, 50.0}}}},
        {R"({"commandType":"AimingModeCommand","position":[0,0]})",
         {AimingModeCommand{MacroAimingType::On, Position{0.0, 0.0}}}},
        {R"({"commandType":"AimingModeCommand","position":{}})",
         {AimingModeCommand{MacroAimingType::On, Position{0.0, 0.0}}}},
        // The positional form has no "position" key: the centre.
        {R"(["AimingModeCommand", [5, 5], 0, {}, "Up", "Off"])",
         {AimingModeCommand{MacroAimingType::Off, Position{50.0, 50.0}}}},
        {R"({"commandType":"DelayCommand","delay":12.5})", {DelayCommand{12.5}}},
        {R"({"commandType":"SwitchSceneCommand","sceneName":"Driving"})", {SwitchSceneCommand{"Driving"}}},
        {R"({"commandType":"ResetCommand","delay":"members of other kinds are still checked"})", {OtherCommand{}}},
        {R"({"commandType":"ResetCommand"})", {ResetCommand{}}},
        {R"({"commandType":"RecoilCommand","level":3})", {RecoilCommand{3}}},
        {R"(["RecoilCommand", [], 0, {}, "Down", "On", 0, "", -2])", {RecoilCommand{-2}}},
        // Unknown kinds and faults stay in place as OtherCommand.
        {R"({"commandType":"VirtualMouseCommand","position":[1,1]})", {OtherCommand{}}},
        {R"({"commandType":"tapCommand"})", {OtherCommand{}}},
        {R"({"position":[1,1]})", {OtherCommand{}}},
        {R"({"commandType":"TapCommand","duration":"50"})", {OtherCommand{}}},
        {R"({"commandType":"TapCommand","position":null})", {OtherCommand{}}},
        {R"({"commandType":"DelayCommand","delay":"5"})", {OtherCommand{}}},
        {R"({"commandType":"RecoilCommand","level":2.0})", {OtherCommand{}}},
        {R"({"commandType":"ShortcutCommand","action":"Press"})", {OtherCommand{}}},
        {R"({"commandType":7})", {OtherCommand{}}},
        {R"(["TapCommand", [], 0, {}, "Down", "On", 0, "", 0, "extra"])", {OtherCommand{}}},
        {"null", {OtherCommand{}}},
        {R"("TapCommand")", {OtherCommand{}}},
    };
    for (const CommandCase& c : cases) {
        EXPECT_EQ(command(c.text), c.expected) << c.text;
    }
}

TEST(MacroCommand, BadCommandsKeepTheirPlaceInTheList) {
    const auto decoded = macro(std::string(R"("keyUpCommands":[{"commandType":"VirtualMouseCommand"},)") + kTapText +
                               R"(,null,{"commandType":"DelayCommand","delay":1}])");
    ASSERT_EQ(decoded.states.size(), 1u);
    const auto& up = decoded.states[0].key_up_commands;
    ASSERT_EQ(up.size(), 4u);
    EXPECT_EQ(up[0].kind(), MacroCommandKind::Other);
    EXPECT_EQ(up[1], kTap);
    EXPECT_EQ(up[2].kind(), MacroCommandKind::Other);
    EXPECT_EQ(up[3].kind(), MacroCommandKind::Delay);
}

}  // namespace
}  // namespace vokta::runtime_engine::profile
