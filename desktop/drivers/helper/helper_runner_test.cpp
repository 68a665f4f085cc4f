#include "desktop/drivers/helper/helper_runner.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "desktop/drivers/helper/helper_path.hpp"
#include "desktop/drivers/helper/testing/helper_fixture.hpp"
#include "platform/atomic_file.hpp"
#include "testing/eventually.hpp"

namespace vokta::helper {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLong = std::chrono::seconds(30);

TEST(HelperCandidates, ListEveryPlaceInOrderWithTheRepeat) {
    const std::vector<fs::path> development{
        "/opt/v/vokta-driver-helper",
        "/opt/v/resources/bin/vokta-driver-helper",
        "/src/vokta-driver-helper",
        "/src/desktop/resources/bin/vokta-driver-helper",
        "/src/target/release/vokta-driver-helper",
        "/src/../target/release/vokta-driver-helper",
        "/src/target/debug/vokta-driver-helper",
        "/src/../target/debug/vokta-driver-helper",
        "/opt/v/resources/bin/vokta-driver-helper",
        "/opt/v/target/release/vokta-driver-helper",
        "/opt/v/target/debug/vokta-driver-helper",
        "/opt/resources/bin/vokta-driver-helper",
        "/opt/target/release/vokta-driver-helper",
        "/opt/target/debug/vokta-driver-helper",
        "/resources/bin/vokta-driver-helper",
        "/target/release/vokta-driver-helper",
        "/target/debug/vokta-driver-helper",
    };
    EXPECT_EQ(helper_candidates("/opt/v", fs::path("/src"), true), development);
    auto without_cwd = development;
    without_cwd.erase(without_cwd.begin() + 2, without_cwd.begin() + 8);
    EXPECT_EQ(helper_candidates("/opt/v", std::nullopt, true), without_cwd);
    EXPECT_EQ(helper_candidates("/opt/v", fs::path("/src"), false),
              (std::vector<fs::path>(development.begin(), development.begin() + 2)));
}

class HelperRunner : public testing::HelperFixture {};

TEST_F(HelperRunner, AMissingHelperNamesEveryCandidateAndAFoundOneIsKept) {
    const auto state = make_state();
    const auto missing = run_helper(*state, {"status"}, kLong);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "helper_not_found");
    EXPECT_EQ(missing.error().message, "vokta-driver-helper not found; tried: " + helper_path().string() + "; " +
                                           (app_dir() / "resources" / "bin" / "vokta-driver-helper").string());
    EXPECT_EQ(run_helper_elevated(*state, {"status"}, kLong).error().code, "helper_not_found");

    script(R"(echo '{"ok":true}')");
    EXPECT_EQ(resolve_helper_path(*state), helper_path());
    // Kept for the life of the process: a helper removed later fails to start instead.
    fs::remove(helper_path());
    const auto gone = run_helper(*state, {"status"}, kLong);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, "helper_spawn_failed");
    EXPECT_EQ(gone.error().message.rfind(helper_path().string() + ": ", 0), 0u) << gone.error().message;
}

TEST_F(HelperRunner, PlainRunsJudgeOnlyWhatTheHelperPrinted) {
    struct Case {
        std::string body;
        std::string code;  // empty: a decoded answer
        std::string message_part;
        bool executable = true;
    };
    const std::vector<Case> cases{
        {R"(printf '{"ok":true,"data":{"kind":"status"}}\n')", "", ""},
        {R"(echo '{"ok":false,"error":{"code":"pnputil_failed"}}'; exit 1)", "", ""},
        {R"(echo 'x')", "helper_spawn_failed", helper_path().string() + ": ", false},
        {R"(printf '{"a":1}{"b":2}')", "helper_decode_failed", R"(; stdout={"a":1}{"b":2})"},
        {R"(echo 'starting'; echo '{"ok":true}')", "helper_decode_failed", "; stdout=starting\n{\"ok\":true}"},
        {"echo '  oops ' >&2; exit 3", "helper_empty_output", "exit=Some(3); stderr=oops"},
        {R"(printf '\377\376')", "helper_empty_output", "exit=Some(0); stderr="},
        {"exit 0", "helper_empty_output", "exit=Some(0); stderr="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        script(c.body, c.executable);
        const auto state = make_state();
        const auto answer = run_helper(*state, {"status"}, kLong);
        if (c.code.empty()) {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_TRUE(answer->is_object());
            continue;
        }
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().code, c.code);
        EXPECT_NE(answer.error().message.find(c.message_part), std::string::npos) << answer.error().message;
    }
}

TEST_F(HelperRunner, ALargeAnswerDoesNotStallTheHelper) {
    script(R"(printf '{"ok":true,"data":"'; head -c 1048576 /dev/zero | tr '\0' a; printf '"}\n')");
    const auto answer = run_helper(*make_state(), {"status"}, kLong);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["data"].get<std::string>().size(), 1048576u);
}

bool process_gone(const std::string& pid) {
    const auto stat = platform::read_file(fs::path("/proc") / pid / "stat");
    if (!stat) return true;
    const auto end = stat->rfind(')');
    return end != std::string::npos && stat->size() > end + 2 && (*stat)[end + 2] == 'Z';
}

TEST_F(HelperRunner, APlainRunPastItsTimeOutIsKilledWithWhatItStarted) {
    script("sleep 30 & echo $! > '" + file("child.pid").string() + "'; wait");
    const auto state = make_state();
    const auto late = run_helper(*state, {"status"}, 1500ms);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), (HelperRunError{"helper_timeout", "helper did not exit within 1500 ms"}));
    const auto pid = platform::read_file(file("child.pid"));
    ASSERT_TRUE(pid);
    const std::string id(pid->substr(0, pid->find('\n')));
    EXPECT_TRUE(vokta::testing::eventually([&] { return process_gone(id); }));

    const auto instant = run_helper(*state, {"status"}, 900us);
    ASSERT_FALSE(instant);
    EXPECT_EQ(instant.error().message, "helper did not exit within 0 ms");
}

TEST_F(HelperRunner, ElevatedRunsAnswerThroughTheResponseFile) {
    real_helper();
    machine.elevated("vokta-driver-helper").write(machine_dir());
    const auto state = make_state();
    const auto answer = run_helper_elevated(*state, {"status", "--trace-id", "t"}, kLong);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["data"]["elevated"], true);
    EXPECT_EQ((*answer)["trace_id"], "t");
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(HelperRunner, ElevatedArgumentsArriveUnchanged) {
    script("printf '%s\\n' \"$@\" > '" + file("args.txt").string() +
           "'; for a; do last=$a; done; printf '{\"ok\":true}' > \"$last\"");
    const std::vector<std::string> args{R"(C:\Program Files\x\)", R"(a"b)", R"(a\\"b)", "", R"(C:\dir\state.json)"};
    const auto answer = run_helper_elevated(*make_state(), args, kLong);
    ASSERT_TRUE(answer) << answer.error().message;
    const auto printed = platform::read_file(file("args.txt"));
    ASSERT_TRUE(printed);
    std::string expected;
    for (const auto& argument : args) expected += argument + "\n";
    EXPECT_EQ(printed->substr(0, expected.size()), expected);
    EXPECT_EQ(printed->substr(expected.size(), 16), "--response-file\n");
}

// The command line names the response file to anyone who lists processes: it lies in a folder of
// the run's own that nobody else may enter, so nobody can plant an answer or a link there first.
TEST_F(HelperRunner, TheResponseFileLiesInAFolderOfTheUsersAlone) {
    script("for a; do last=$a; done; echo \"$(stat -c '%a %u' \"$(dirname \"$last\")\") $(id -u)\" > '" +
           file("folder.txt").string() + "'; printf '{\"ok\":true}' > \"$last\"");
    const auto answer = run_helper_elevated(*make_state(), {"status"}, kLong);
    ASSERT_TRUE(answer) << answer.error().message;
    const auto folder = platform::read_file(file("folder.txt"));
    ASSERT_TRUE(folder);
    std::istringstream fields(*folder);
    std::string mode, owner, user;
    fields >> mode >> owner >> user;
    EXPECT_EQ(mode, "700");
    EXPECT_EQ(owner, user);
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(HelperRunner, ElevatedFailuresNameTheirCause) {
    struct Case {
        std::string consent;  // empty: no consent file (accept)
        std::string body;
        std::string code;
        std::string message_part;
        bool file_left = false;
    };
    const std::string last = "for a; do last=$a; done; ";
    const std::vector<Case> cases{
        {R"({"answer":"decline"})", "exit 0", "uac_cancelled", "; last_error=WIN32_ERROR(1223)"},
        {R"({"answer":"fail","error":1155})", "exit 0", "helper_elevation_failed", "; last_error=WIN32_ERROR(1155)"},
        {"", "exit 0", "helper_empty_output", "read elevated response file failed: "},
        {"", last + ": > \"$last\"", "helper_decode_failed", "; response="},
        {"", last + "printf 'no json' > \"$last\"", "helper_decode_failed", "; response=no json"},
        {"", last + "printf '\\377' > \"$last\"", "helper_empty_output", "read elevated response file failed: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " " + c.consent);
        fs::remove(machine_dir() / platform::elevation_consent_file);
        if (!c.consent.empty()) consent(c.consent);
        for (const auto& leftover : temp_files()) fs::remove_all(leftover);
        script(c.body);
        const auto answer = run_helper_elevated(*make_state(), {"status"}, kLong);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().code, c.code);
        EXPECT_NE(answer.error().message.find(c.message_part), std::string::npos) << answer.error().message;
        if (c.code.starts_with("helper_elevation") || c.code == "uac_cancelled") {
            EXPECT_EQ(answer.error().message.rfind("ShellExecuteExW failed: ", 0), 0u);
        }
        EXPECT_EQ(temp_files().size(), c.file_left ? 1u : 0u);
    }
}

TEST_F(HelperRunner, AnElevatedRunPastItsTimeOutLosesItsResponseFile) {
    script("for a; do last=$a; done; printf '{}' > \"$last\"; sleep 30");
    const auto late = run_helper_elevated(*make_state(), {"status"}, 1500ms);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), (HelperRunError{"helper_timeout", "elevated helper did not exit within 1500 ms"}));
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(HelperRunner, WithoutAMachineTheElevatedStartIsUnavailable) {
    real_helper();
    environment->unset("VOKTA_SIMULATED_WINDOWS");
    const auto answer = run_helper_elevated(*make_state(), {"status"}, kLong);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, "helper_elevation_failed");
}

}  // namespace
}  // namespace vokta::helper
