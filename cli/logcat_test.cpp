// `vokta-cli logcat` as a program with the adb stand-in first on a temporary PATH: the runs it
// makes, their failures and adb's output reaching the console unchanged.
#include "cli/logcat.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Calls = std::vector<std::vector<std::string>>;

const std::vector<std::string> kReadFilter = {"VTRuzadiRaw:D", "DEZov:D", "*:S"};

std::vector<std::string> read_run(std::vector<std::string> head, bool dump = true) {
    head.insert(head.end(), {"logcat", "-v", "threadtime"});
    if (dump) head.emplace_back("-d");
    head.insert(head.end(), kReadFilter.begin(), kReadFilter.end());
    return head;
}

class Logcat : public ::testing::Test {
protected:
    Logcat() {
        fs::create_directories(bin);
        fs::create_symlink(vokta::testing::tree_path(VOKTA_ADB_STANDIN), bin / "adb");
    }

    platform::ProcessOutcome run_cli(std::vector<std::string> args, std::map<std::string, std::string> environment,
                                     std::string path) {
        args.insert(args.begin(), vokta::testing::tree_path(VOKTA_CLI_EXE));
        platform::ProcessSpec spec;
        spec.argv = std::move(args);
        spec.environment = std::move(environment);
        spec.environment["PATH"] = std::move(path);
        spec.environment["NO_COLOR"] = "1";
        spec.environment["VOKTA_ADB_STANDIN_CALLS"] = calls_file.string();
        spec.cwd = folder.path();
        spec.timeout = 60s;
        auto outcome = platform::run_process(spec);
        if (!outcome) {
            ADD_FAILURE() << outcome.error().text;
            return {};
        }
        return *outcome;
    }

    Calls calls() const {
        Calls all;
        std::ifstream in(calls_file);
        for (std::string line; std::getline(in, line);) {
            all.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
        }
        return all;
    }

    vokta::testing::ScratchFolder folder;
    fs::path bin = folder.path() / "bin";
    fs::path calls_file = folder.path() / "calls.jsonl";
};

struct RunCase {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> adb;  // the stand-in's script
    Calls calls;
    int exit_code;
    std::string stderr_text;
};

TEST_F(Logcat, RunsAdbWithTheTagFilterAndReportsItsFailures) {
    const std::vector<RunCase> cases = {
        {"plain", {"logcat"}, {}, {read_run({})}, 0, ""},
        {"follow keeps reading", {"logcat", "--follow"}, {}, {read_run({}, false)}, 0, ""},
        {"clear first", {"logcat", "--clear"}, {}, {{"logcat", "-c"}, read_run({})}, 0, ""},
        {"blank serial", {"logcat", "--serial", "  "}, {}, {read_run({})}, 0, ""},
        {"empty serial", {"logcat", "--serial", ""}, {}, {read_run({})}, 0, ""},
        {"serial on both runs",
         {"logcat", "--serial", "emulator-5554", "--clear", "--follow"},
         {},
         {{"-s", "emulator-5554", "logcat", "-c"}, read_run({"-s", "emulator-5554"}, false)},
         0,
         ""},
        {"read fails",
         {"logcat"},
         {{"VOKTA_ADB_STANDIN_EXIT", "1"}},
         {read_run({})},
         1,
         "Error: adb logcat failed with exit code: 1\n"},
        {"a failed clear stops",
         {"logcat", "--clear"},
         {{"VOKTA_ADB_STANDIN_EXIT", "3"}},
         {{"logcat", "-c"}},
         1,
         "Error: adb logcat -c failed with exit code: 3\n"},
        {"ended by a signal",
         {"logcat"},
         {{"VOKTA_ADB_STANDIN_SIGNAL", "9"}},
         {read_run({})},
         1,
         "Error: adb logcat failed with signal: 9\n"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        fs::remove(calls_file);
        const auto outcome = run_cli(test_case.args, test_case.adb, bin.string());
        EXPECT_EQ(outcome.exit_code, test_case.exit_code);
        EXPECT_EQ(outcome.stderr_text, test_case.stderr_text);
        EXPECT_EQ(calls(), test_case.calls);
    }
}

TEST_F(Logcat, AdbsOutputPassesStraightThrough) {
    const std::string said = "12-16 23:10:01.123  4321  4333 D VTRuzadiRaw: raw x=1\n\xff partial";
    const auto outcome = run_cli({"--json", "logcat"}, {{"VOKTA_ADB_STANDIN_SAY", said}}, bin.string());
    EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_text;
    EXPECT_EQ(outcome.stdout_text, said);
}

TEST_F(Logcat, WithoutAdbOnTheAbsolutePathEntriesTheStartFailsWithItsCause) {
    const std::string cause = "\nCaused by:\n    No such file or directory (os error 2)\n";
    // Relative and empty entries are not searched, also when they would name the stand-in.
    const std::string path = "bin::" + (folder.path() / "empty").string();
    auto outcome = run_cli({"logcat"}, {}, path);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.stderr_text, "Error: start adb logcat\n" + cause);
    outcome = run_cli({"logcat", "--clear"}, {}, path);
    EXPECT_EQ(outcome.stderr_text, "Error: start adb logcat -c\n" + cause);
    EXPECT_EQ(calls(), Calls{});
}

TEST(LogcatStatus, NegativeCodesAreWrittenInHexadecimal) {
    EXPECT_EQ(exit_status_text(0, std::nullopt), "exit code: 0");
    EXPECT_EQ(exit_status_text(255, std::nullopt), "exit code: 255");
    EXPECT_EQ(exit_status_text(-1073741510, std::nullopt), "exit code: 0xc000013a");
    EXPECT_EQ(exit_status_text(std::nullopt, 15), "signal: 15");
}

}  // namespace
}  // namespace vokta::cli
