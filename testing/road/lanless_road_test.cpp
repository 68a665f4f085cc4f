// The real program on a machine without a local network: started in a network namespace of its
// own, where only loopback is up, it still draws its window and runs its local servers, and the
// inbox's phone-upload dialog says that no local network was found (the program's refusal
// "no_lan_candidate"), not that the upload service is missing. Pictures of the dialog in English
// and in Simplified Chinese are kept in the build tree. One boot serves both languages: the second
// is chosen in Settings as a user would.
#include <gtest/gtest.h>

#include <umockdev.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/display/spawned_program.hpp"
#include "testing/road/navigation_bar.hpp"
#include "testing/road/pictured_road_test.hpp"
#include "testing/road/road.hpp"
#include "testing/tree_path.hpp"

namespace vokta::testing::road {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kInboxTab = 3;

// A network namespace of the user's own with its loopback up, in which the command that follows
// runs in the launcher's own process (unshare and sh both execute what comes next).
const std::vector<std::string> kWithoutLan = {"/usr/bin/unshare",
                                              "--net",
                                              "--map-current-user",
                                              "--",
                                              "/bin/sh",
                                              "-c",
                                              "ip link set lo up && exec \"$0\" \"$@\""};
// What the namespace is asked before the program starts in one: its IPv4 addresses, then a word
// saying the listing is complete.
constexpr std::string_view kListed = "addresses-listed";
const std::vector<std::string> kAddresses = {"/bin/sh", "-c", "ip -o -4 address show && echo " + std::string(kListed)};

// What the program says once its servers listen: the LAN upload server on every interface, the
// raw test's control on loopback.
constexpr std::string_view kUploadServer = "lan-upload server listening on 0.0.0.0:";
constexpr std::string_view kRawTestControl = "raw-test control listening on 127.0.0.1:";

// Whether the namespace can be had here, and holds loopback alone: nothing when it does, else a
// sentence saying why the suite cannot run.
std::optional<std::string> namespace_refusal() {
    std::vector<std::string> argv = kWithoutLan;
    argv.insert(argv.end(), kAddresses.begin(), kAddresses.end());
    auto probe = display::SpawnedProgram::start({std::move(argv), {"PATH=/usr/bin:/bin"}});
    if (!probe) return "unshare could not be started: " + probe.error().text;
    const bool listed = (*probe)->wait_for_output(kListed, 30s);
    std::string said = (*probe)->output();
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    const auto code = (*probe)->wait(30s);
    const std::string exit = code ? "exit " + std::to_string(*code) : std::string("still running after 30 s");
    // unshare's own complaints name it ("unshare: unshare failed: Operation not permitted").
    if (!listed && said.find("unshare") != std::string::npos) {
        return "this machine refuses a network namespace of the user's own (unshare --net --map-current-user, " + exit +
               ": \"" + said +
               "\"); the suite takes the local network away from the program in one, so it cannot run here "
               "(user namespaces must be allowed, as by the sysctl user.max_user_namespaces)";
    }
    if (!listed || code != 0) {
        return "in a new network namespace loopback could not be brought up and listed with ip (" + exit + ": \"" +
               said + "\")";
    }
    std::size_t addresses = 0;
    for (auto at = said.find(" inet "); at != std::string::npos; at = said.find(" inet ", at + 1)) ++addresses;
    if (addresses != 1 || said.find(" inet 127.0.0.1/") == std::string::npos) {
        return "the new network namespace holds more than loopback's 127.0.0.1: \"" + said + "\"";
    }
    return std::nullopt;
}

// The buttons' own surface colour.
constexpr std::uint32_t kButtonSurface = 0x20232A;
// No button is narrower; the gaps between letters of a label are.
constexpr unsigned kButtonWidth = 40;
// A click this far below a button's top row lands inside it (buttons are 28 px tall).
constexpr unsigned kIntoButton = 8;

bool button_surface(std::uint32_t c) {
    const auto part = [](std::uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    for (const int shift : {16, 8, 0}) {
        if (std::abs(part(c, shift) - part(kButtonSurface, shift)) > 3) return false;
    }
    return true;
}

struct Span {
    unsigned left = 0;
    unsigned right = 0;  // past the last column
};

// The stretches of button surface along a row, each at least a button's width.
std::vector<Span> buttons_along(const display::Picture& picture, unsigned y) {
    std::vector<Span> buttons;
    unsigned x = 0;
    while (x < picture.width) {
        if (!button_surface(picture.at(x, y))) {
            ++x;
            continue;
        }
        const unsigned left = x;
        while (x < picture.width && button_surface(picture.at(x, y))) ++x;
        if (x - left >= kButtonWidth) buttons.push_back({left, x});
    }
    return buttons;
}

// The inbox's drop zone toolbar (Choose files, From the phone, Reload): the first row below the
// navigation bar that crosses three buttons, and where a click on the middle one lands.
struct Toolbar {
    unsigned phone_x = 0;
    unsigned phone_y = 0;
};
std::optional<Toolbar> inbox_toolbar(const display::Picture& picture) {
    for (unsigned y = kTitleBarHeight + kNavigationBarHeight; y < picture.height / 2; ++y) {
        const auto buttons = buttons_along(picture, y);
        if (buttons.size() == 3) return Toolbar{(buttons[1].left + buttons[1].right) / 2, y + kIntoButton};
    }
    return std::nullopt;
}

// How the sentence for "no_lan_candidate" stands in the dialog's 420 px: its lines in the error
// colour and the least width of the first. In English it wraps after "then" (379 px) onto a short
// second line; in Chinese it is one line of 337 px. The sentence saying the upload service is
// missing is one line of about 234 px ("The phone upload service is not available.") or 125 px
// ("手机上传服务不可用。").
struct Refusal {
    std::string language;
    std::size_t lines;
    unsigned width;
};
const Refusal kEnglish{"en", 2, 340};
const Refusal kChinese{"zh-Hans", 1, 300};

class LanlessRoadTest : public PicturedRoadTest {
protected:
    static void SetUpTestSuite() {
        if (auto refused = namespace_refusal()) {
            refusal_ = new std::string(std::move(*refused));
            return;
        }
        // An empty test bed of the program's own: no USB devices come and go under it.
        testbed_ = umockdev_testbed_new();
        RoadSpec spec = road_spec(vokta::testing::tree_path(VOKTA_EXE));
        spec.plug_in_phone = false;
        spec.launcher = kWithoutLan;
        start_suite(std::move(spec), vokta::testing::tree_path(VOKTA_SCREENSHOTS), "lanless_road");
    }
    static void TearDownTestSuite() {
        PicturedRoadTest::TearDownTestSuite();
        if (testbed_ != nullptr) g_object_unref(testbed_);
        testbed_ = nullptr;
        delete refusal_;
        refusal_ = nullptr;
    }
    void SetUp() override {
        if (refusal_ != nullptr) FAIL() << *refusal_;
        PicturedRoadTest::SetUp();
        if (HasFatalFailure()) return;
        const auto main = road().focus_main();
        ASSERT_TRUE(main) << main.error();
    }

    // On the inbox, a click on "From the phone": the dialog that opens says no local network was
    // found, kept as scan-upload-offline-`language`.png; Escape closes it. The button is clicked
    // once: a second click would land on the open dialog's backdrop and close it.
    ::testing::AssertionResult refusal_picture(const Refusal& expected) {
        const std::string& language = expected.language;
        if (const auto opened = road().open_tab(kInboxTab); !opened) {
            return ::testing::AssertionFailure() << opened.error();
        }
        const Look inbox{"the inbox with its drop zone's three buttons and no dialog over it",
                         [](const display::Picture& p) {
                             return !dialog_open(p) && current_tab(p) == kInboxTab && inbox_toolbar(p).has_value();
                         }};
        if (auto steady = shows("inbox-" + language, inbox); !steady) return steady;
        const auto picture = road().picture_main();
        if (!picture) return ::testing::AssertionFailure() << picture.error();
        const auto toolbar = inbox_toolbar(*picture);
        if (!toolbar) {
            return ::testing::AssertionFailure() << "the settled inbox lost its toolbar\n" << road().failure("");
        }
        const Look refusal{"the phone-upload dialog saying that no local network was found (" +
                               std::to_string(expected.lines) + " lines in the error colour, the first at least " +
                               std::to_string(expected.width) + " px wide)",
                           [&](const display::Picture& p) {
                               const auto lines = dialog_error_lines(p);
                               return lines.size() == expected.lines && lines.front() >= expected.width;
                           }};
        Step clicked;
        auto shown = reaches(
            "scan-upload-offline-" + language, [&] { clicked = road().click_main(toolbar->phone_x, toolbar->phone_y); },
            refusal);
        if (!clicked) return ::testing::AssertionFailure() << clicked.error();
        if (!shown) return shown;
        // Escape again once the dialog is gone closes nothing.
        return reaches(
            "inbox-again-" + language, [&] { road().x().tap(road().key("Escape")); }, inbox, Again::while_not_shown);
    }

private:
    static inline UMockdevTestbed* testbed_ = nullptr;
    static inline std::string* refusal_ = nullptr;
};

TEST_F(LanlessRoadTest, TheProgramItselfRunsInTheNamespaceWithItsLocalServers) {
    // unshare and sh executed the program in the process the road started, in a network
    // namespace other than the test's.
    const fs::path process = "/proc/" + std::to_string(road().program_pid());
    std::error_code error;
    const fs::path running = fs::read_symlink(process / "exe", error);
    EXPECT_EQ(running, fs::canonical(vokta::testing::tree_path(VOKTA_EXE))) << error.message();
    const fs::path its_network = fs::read_symlink(process / "ns/net", error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_NE(its_network, fs::read_symlink("/proc/self/ns/net")) << "the program shares the test's network";
    for (const std::string_view said : {kUploadServer, kRawTestControl}) {
        const bool seen = eventually([&] { return road().output().find(said) != std::string::npos; },
                                     road().spec().step_timeout, kLookAgain);
        EXPECT_TRUE(seen) << road().failure("the program never said \"" + std::string(said) + "\"");
    }
}

TEST_F(LanlessRoadTest, ThePhoneUploadDialogSaysNoLocalNetworkInEnglish) { ASSERT_TRUE(refusal_picture(kEnglish)); }

TEST_F(LanlessRoadTest, ThePhoneUploadDialogSaysNoLocalNetworkInChinese) {
    // Settings (on its Appearance tab), 中, closed.
    ASSERT_TRUE(alt("o", "settings", dialog_look("the Settings dialog"), Again::while_not_shown));
    ASSERT_TRUE(language("c", "chinese"));
    const Look closed{"the window with no dialog over it", [](const display::Picture& p) { return !dialog_open(p); }};
    ASSERT_TRUE(
        reaches("settings-closed", [&] { road().x().tap(road().key("Escape")); }, closed, Again::while_not_shown));
    ASSERT_TRUE(refusal_picture(kChinese));
}

TEST_F(LanlessRoadTest, TheProgramExitsCleanly) {
    const auto code = road().quit();
    ASSERT_TRUE(code.has_value()) << road().failure("the program did not exit after SIGTERM");
    EXPECT_EQ(*code, 0) << road().failure("the exit code");
}

}  // namespace
}  // namespace vokta::testing::road
