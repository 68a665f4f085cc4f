// The real program on a simulated machine, started as the desktop application starts it.
#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/machine_builder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::driver_helper {
namespace {

namespace fixtures = testing::fixtures;

constexpr std::string_view kStatusLine =
    R"({"ok":true,"data":{"kind":"status","elevated":false,"test_signing":null,"protocol_version":2,)"
    R"("capabilities":["firewall-repair-v1","firewall-cleanup-v1"]},"helper_version":"0.10.3100",)"
    R"("platform":"linux","trace_id":"t"})";

class HelperRun : public ::testing::Test {
protected:
    platform::ProcessOutcome run(std::vector<std::string> args, bool with_machine = true) {
        args.insert(args.begin(), vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE));
        platform::ProcessSpec spec{.argv = std::move(args)};
        spec.environment["VOKTA_SIMULATED_WINDOWS"] = with_machine ? machine_dir().string() : "";
        spec.environment["SPDLOG_LEVEL"] = "";
        spec.timeout = std::chrono::seconds(30);
        auto outcome = platform::run_process(spec);
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(platform::ProcessOutcome{});
    }
    std::filesystem::path machine_dir() const { return folder_.path() / "machine"; }
    std::filesystem::path path(std::string_view name) const { return folder_.path() / name; }

    testing::ScratchFolder folder_;
    testing::MachineBuilder machine_;
};

TEST_F(HelperRun, StatusPrintsOneLineAndTheResponseFileHoldsItWithoutTheLineFeed) {
    machine_.write(machine_dir());
    const auto printed = run({"status", "--trace-id", "t"});
    EXPECT_EQ(printed.exit_code, 0);
    EXPECT_EQ(printed.stdout_text, std::string(kStatusLine) + "\n");

    const auto filed = run({"--trace-id=t", "status", "--response-file", path("answer.json").string()});
    EXPECT_EQ(filed.stdout_text, printed.stdout_text);
    EXPECT_EQ(platform::read_file(path("answer.json")).value(), kStatusLine);

    const auto untraced = run({"status"});
    EXPECT_EQ(untraced.stdout_text.find("trace_id"), std::string::npos);
    EXPECT_NE(run({"status", "--trace-id="}).stdout_text.find(R"("trace_id":""})"), std::string::npos);

    machine_.elevated("vokta-driver-helper").write(machine_dir());
    EXPECT_NE(run({"status"}).stdout_text.find(R"("elevated":true)"), std::string::npos);
}

TEST_F(HelperRun, CommandLineErrorsExitTwoWithoutAnyEnvelope) {
    const std::string answer = path("answer.json").string();
    for (const auto& args : std::vector<std::vector<std::string>>{{"status", "--bogus", "--response-file", answer},
                                                                  {"--response-file", answer},
                                                                  {"--response-file", answer, "status", "--trace-id",
                                                                   "a", "--trace-id", "b"},
                                                                  {}}) {
        const auto outcome = run(args);
        EXPECT_EQ(outcome.exit_code, 2);
        EXPECT_EQ(outcome.stdout_text, "");
        EXPECT_FALSE(outcome.stderr_text.empty());
        EXPECT_FALSE(std::filesystem::exists(answer));
    }
    EXPECT_NE(run({}).stderr_text.find("Usage"), std::string::npos);
    const auto help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.stdout_text.find("inspect"), std::string::npos);
}

TEST_F(HelperRun, AResponseFileThatCannotBeWrittenIsReportedOnStandardError) {
    machine_.write(machine_dir());
    std::filesystem::create_symlink(path("elsewhere"), path("link.json"));
    for (const std::string& target :
         std::vector<std::string>{path("missing/answer.json").string(), path("link.json").string()}) {
        const auto outcome = run({"status", "--response-file", target});
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_TRUE(outcome.stdout_text.starts_with(R"({"ok":true)"));
        std::optional<json::Value> report;
        std::string rest = outcome.stderr_text;
        for (std::size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1)) {
            auto line = json::parse(rest.substr(0, end));
            ASSERT_TRUE(line) << rest.substr(0, end);
            if (line->contains("path")) {
                report = *line;
            } else {
                for (const char* key : {"timestamp", "level", "fields", "target"}) EXPECT_TRUE(line->contains(key));
            }
        }
        ASSERT_TRUE(report) << outcome.stderr_text;
        EXPECT_EQ((*report)["level"], "error");
        EXPECT_EQ((*report)["path"], target);
        EXPECT_TRUE((*report)["message"].get<std::string>().starts_with("write response file failed: "));
    }
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere")));
    const auto failed = run({"bind", "--instance-id", "x", "--response-file", path("missing/a").string()});
    EXPECT_EQ(failed.exit_code, 1);
}

// The desktop names a new response file and reads it afterwards: the helper makes it itself,
// owner-only, and never writes over a file that is already there or through a link on the way.
TEST_F(HelperRun, TheResponseFileIsMadeNewOwnerOnlyAndNeverThroughALinkOrOverAFile) {
    machine_.elevated("vokta-driver-helper").write(machine_dir());
    namespace fs = std::filesystem;
    testing::write_file(path("taken.json"), "earlier");
    fs::create_directories(path("victim"));
    fs::create_directory_symlink(path("victim"), path("linked"));
    fs::create_directories(path("open"));
    fs::permissions(path("open"), fs::perms::all);
    fs::create_directories(path("shared"));
    fs::permissions(path("shared"), fs::perms::all | fs::perms::sticky_bit);
    struct Case {
        std::string what;
        fs::path response;
        bool written;
    };
    const std::vector<Case> cases{
        {"a new file", path("answer.json"), true},
        {"a new file in a shared folder with the sticky bit", path("shared/answer.json"), true},
        {"a file already there", path("taken.json"), false},
        {"a link in a parent folder", path("linked/answer.json"), false},
        {"a parent folder anyone may write", path("open/answer.json"), false},
        {"a parent folder named through ..", path("victim/../linked/again.json"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = run({"status", "--response-file", c.response.string()});
        EXPECT_EQ(outcome.exit_code, 0);
        const bool reported = outcome.stderr_text.find("write response file failed: ") != std::string::npos;
        EXPECT_EQ(reported, !c.written) << outcome.stderr_text;
        if (c.written) {
            EXPECT_EQ(platform::read_file(c.response).value_or(""),
                      outcome.stdout_text.substr(0, outcome.stdout_text.size() - 1));
            EXPECT_EQ(fs::status(c.response).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    EXPECT_EQ(platform::read_file(path("taken.json")).value(), "earlier");
    EXPECT_TRUE(fs::is_empty(path("victim")));
    EXPECT_TRUE(fs::is_empty(path("open")));
}

TEST_F(HelperRun, InspectReportsTheMachinesNodesAndItsFailures) {
    machine_.nodes(fixtures::composite_phone()).node(fixtures::hid_keyboard()).write(machine_dir());
    const auto listed = run({"inspect", "--vid", "18d1", "--pid", "4ee7"});
    EXPECT_EQ(listed.exit_code, 0);
    const auto envelope = json::parse(listed.stdout_text).value();
    EXPECT_EQ(envelope["data"]["interfaces"].size(), 3u);
    EXPECT_EQ(run({"inspect", "--vid", "0x18d1"}).stdout_text.find(R"("interfaces":[])") != std::string::npos, true);

    testing::MachineBuilder().open_error("0x80070005", "Access is denied.").write(machine_dir());
    const auto denied = run({"inspect", "--trace-id", "t"});
    EXPECT_EQ(denied.exit_code, 1);
    EXPECT_TRUE(denied.stdout_text.starts_with(
        R"x({"ok":false,"error":{"code":"setupapi_failed","message":"SetupDiGetClassDevsW: Access is denied. (0x80070005)"},)x"))
        << denied.stdout_text;
    EXPECT_NE(denied.stdout_text.find(R"("trace_id":"t"})"), std::string::npos);

    const auto unavailable = run({"inspect"}, false);
    EXPECT_EQ(unavailable.exit_code, 1);
    EXPECT_NE(unavailable.stdout_text.find(R"("code":"setupapi_failed")"), std::string::npos);
    EXPECT_NE(run({"status"}, false).stdout_text.find(R"("elevated":false)"), std::string::npos);

    const auto unelevated = run({"bind", "--instance-id", "x"});
    EXPECT_EQ(unelevated.exit_code, 1);
    EXPECT_NE(unelevated.stdout_text.find(R"("code":"not_elevated")"), std::string::npos);
}

}  // namespace
}  // namespace vokta::driver_helper
