// The profile editor in the real program: the road's profile imported as a local profile from
// Home through the file chooser lands in the program's profile folder and opens in the editor;
// the editor's Run loads it into the engine, starts the session and opens the mapping window, and
// a key held through XTest reaches the emulated phone as the tap's touch. Pictures of the editor
// (an empty scene, the road's scene with its markers, the side panel of a new direction pad) are
// kept in the build tree in English and in Simplified Chinese. Every step goes through the main
// window's Alt+letter access keys, as a keyboard user would, and waits for the screen that step
// brings about; a key that adds something (a profile, a mapping, an undo) is pressed once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "testing/hid_reports/contact_tracker.hpp"
#include "testing/hid_reports/hid_reports.hpp"
#include "testing/road/pictured_road_test.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_profile.hpp"
#include "testing/tree_path.hpp"

namespace vokta::testing::road {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint16_t kTouchId = 3;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The editor's screens the steps wait for.
Look editor_empty() {
    return {"the editor on an empty scene", [](const display::Picture& p) {
                return editor_shown(p) && scene_empty(p) && on_side_panel(p, kPadColour) == 0;
            }};
}
// The pad's marker at the middle of the scene and its side panel, bordered in the pad's colour.
Look pad_panel() {
    return {"the new direction pad's marker and side panel", [](const display::Picture& p) {
                return editor_shown(p) && on_scene(p, kPadColour) >= 100 && on_side_panel(p, kPadColour) >= 200;
            }};
}
Look road_markers() {
    return {"the editor with the road's tap and pad markers", [](const display::Picture& p) {
                return editor_shown(p) && on_scene(p, kTapColour) >= 30 && on_scene(p, kPadColour) >= 100;
            }};
}

// The profile files the program keeps in a "profiles" folder below its home.
std::set<fs::path> local_profile_files(const fs::path& home) {
    std::set<fs::path> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(home, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file() && it->path().parent_path().filename() == "profiles" &&
            it->path().extension() == ".json") {
            files.insert(it->path());
        }
    }
    return files;
}

class EditorRoadTest : public PicturedRoadTest {
protected:
    static void SetUpTestSuite() {
        start_suite(vokta::testing::tree_path(VOKTA_EXE), vokta::testing::tree_path(VOKTA_SCREENSHOTS), "editor");
    }
    void SetUp() override {
        PicturedRoadTest::SetUp();
        if (HasFatalFailure()) return;
        const auto main = road().focus_main();
        ASSERT_TRUE(main) << main.error();
    }

    // On Home, New local profile: one new file and the editor on an empty scene; the palette's
    // direction pad: its marker and side panel; undone, the empty scene again, so the editor
    // leaves without asking; Home again.
    ::testing::AssertionResult editor_pictures(const std::string& language) {
        const std::size_t files = local_profile_files(road().home()).size();
        if (auto empty = alt("w", "editor-empty-" + language, editor_empty()); !empty) return empty;
        if (const std::size_t now = local_profile_files(road().home()).size(); now != files + 1) {
            return ::testing::AssertionFailure()
                   << "New local profile left " << now << " profile files where there were " << files;
        }
        if (auto pad = alt("a", "editor-pad-panel-" + language, pad_panel()); !pad) return pad;
        const Look undone{"the empty scene again with no mapping's panel", editor_empty().shows};
        if (auto back = reaches("undone-" + language, [&] { road().press_chord("Control_L", "z"); }, undone); !back) {
            return back;
        }
        return alt("h", "home-" + language, home_look(), Again::while_not_shown);
    }

    // Import on Home: the chooser takes the road's profile, which the program stores as a new
    // local profile with the same scenes and opens in the editor.
    ::testing::AssertionResult imported(const std::string& language) {
        const auto before = local_profile_files(road().home());
        const auto chosen = road().choose_profile("m");
        if (!chosen) return ::testing::AssertionFailure() << chosen.error();
        std::optional<fs::path> added;
        const bool stored = eventually(
            [&] {
                for (const auto& file : local_profile_files(road().home())) {
                    if (!before.contains(file)) added = file;
                }
                return added.has_value();
            },
            road().spec().step_timeout, kLookAgain);
        if (!stored) return ::testing::AssertionFailure() << road().failure("no new file in the profile folder");
        // The file is replaced whole, so once it is there it holds the whole profile.
        const auto kept = json::parse(contents(*added));
        const auto given = json::parse(road_profile_json());
        if (!kept || !given || kept->value("scenes", json::Value()) != given->value("scenes", json::Value())) {
            return ::testing::AssertionFailure() << added->string() << " does not hold the road's scenes:\n"
                                                 << contents(*added);
        }
        return shows("editor-markers-" + language, road_markers());
    }
};

TEST_F(EditorRoadTest, AnImportedLocalProfileRunFromTheEditorTouchesThePhone) {
    ASSERT_TRUE(imported("en"));
    // Run in the editor's toolbar: the profile into the engine, the session, the mapping window.
    const auto playing = road().play("t");
    ASSERT_TRUE(playing) << playing.error();
    ASSERT_TRUE(road().phone().wait_for_registered({1, 2, 3}, road().spec().step_timeout))
        << road().failure("the session's devices never registered");

    // Once the engine plays the profile, the tap's key held once until its contact is down.
    const auto plays = road().engine_plays();
    ASSERT_TRUE(plays) << plays.error();
    hid_reports::ContactTracker touches;
    std::size_t fed = road().phone().hid_event_count(kTouchId);
    road().x().key_down(road().key(keys::kTap));
    const bool down = eventually(
        [&] {
            for (const auto& event : road().phone().hid_events(kTouchId, fed)) {
                ++fed;
                if (const auto point = hid_reports::decode_touch(event.report)) touches.feed(*point);
            }
            return !touches.paths().empty();
        },
        road().spec().step_timeout, kLookAgain);
    road().x().key_up(road().key(keys::kTap));
    ASSERT_TRUE(down) << road().failure("holding the tap's key never put a contact down");
    EXPECT_EQ(touches.paths().front().points.front(), on_phone(kTapAt));

    // Stop is the Play panel's, on Home.
    const auto main = road().focus_main();
    ASSERT_TRUE(main) << main.error();
    ASSERT_TRUE(alt("h", "home-after-run", home_look(), Again::while_not_shown));
    const auto stopped = road().stop_session();
    ASSERT_TRUE(stopped) << stopped.error();
}

TEST_F(EditorRoadTest, TheEditorInEnglish) { ASSERT_TRUE(editor_pictures("en")); }

TEST_F(EditorRoadTest, TheEditorInChinese) {
    // Settings (on its Appearance tab), 中, closed.
    ASSERT_TRUE(alt("o", "settings", dialog_look("the Settings dialog"), Again::while_not_shown));
    ASSERT_TRUE(language("c", "chinese"));
    ASSERT_TRUE(
        reaches("settings-closed", [&] { road().x().tap(road().key("Escape")); }, home_look(), Again::while_not_shown));
    ASSERT_TRUE(editor_pictures("zh-Hans"));
    ASSERT_TRUE(imported("zh-Hans"));
}

TEST_F(EditorRoadTest, TheProgramExitsCleanly) {
    const auto code = road().quit();
    ASSERT_TRUE(code.has_value()) << road().failure("the program did not exit after SIGTERM");
    EXPECT_EQ(*code, 0) << road().failure("the exit code");
}

}  // namespace
}  // namespace vokta::testing::road
