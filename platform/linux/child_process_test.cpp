#include "platform/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "platform/fault_injection.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

using namespace std::chrono_literals;

ProcessSpec shell(std::string script) { return ProcessSpec{.argv = {"/bin/sh", "-c", std::move(script)}}; }

// No child of this process may be left unreaped: waitpid finds none at all.
void expect_no_children_left() {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

ProcessOutcome run_ok(const ProcessSpec& request) {
    auto outcome = run_process(request);
    EXPECT_TRUE(outcome) << outcome.error().text;
    expect_no_children_left();
    return outcome ? std::move(*outcome) : ProcessOutcome{};
}

TEST(RunProcess, ReportsExitCodeAndBothOutputs) {
    const auto outcome = run_ok(shell("printf out; printf err >&2; exit 3"));
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_EQ(outcome.signal, std::nullopt);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.stdout_text, "out");
    EXPECT_EQ(outcome.stderr_text, "err");
}

TEST(RunProcess, DrainsMegabytesOnBothOutputsWithoutStalling) {
    constexpr std::size_t mib = 1024 * 1024;
    const auto outcome = run_ok(
        shell("head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; "
              "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"));
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.stdout_text.size(), 2 * mib);
    EXPECT_EQ(outcome.stderr_text.size(), 2 * mib);
}

TEST(RunProcess, DeadlineKillsTheChildAndWhatItStarted) {
    const auto outcome = run_ok(
        ProcessSpec{.argv = {"/bin/sh", "-c", "echo started; sleep 30 & sleep 30; wait"}, .timeout = 200ms});
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_EQ(outcome.exit_code, std::nullopt);
    // What came before the kill is kept, and the backgrounded sleep died with the group: had it
    // lived, it would hold the output pipe open and run_process would not have returned.
    EXPECT_EQ(outcome.stdout_text, "started\n");
}

TEST(RunProcess, FeedsStdinTextElseDevNull) {
    auto request = ProcessSpec{.argv = {"cat"}, .stdin_text = std::string("line one\nline two\n")};
    EXPECT_EQ(run_ok(request).stdout_text, "line one\nline two\n");

    // More than a pipe holds, to a child that answers only after reading it all.
    request.stdin_text = std::string(512 * 1024, 'x');
    request.argv = {"wc", "-c"};
    EXPECT_EQ(run_ok(request).stdout_text, "524288\n");

    EXPECT_EQ(run_ok(ProcessSpec{.argv = {"wc", "-c"}}).stdout_text, "0\n");
}

TEST(RunProcess, CanLeaveTheChildOurStandardInput) {
    const linux_backend::ScratchFolder scratch;
    const auto input = scratch.path() / "input.txt";
    std::ofstream(input) << "ours\n";
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    const int file = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ::dup2(file, STDIN_FILENO);
    ::close(file);
    const auto kept = run_process(ProcessSpec{.argv = {"cat"}, .inherit_stdin = true});
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_EQ(kept->stdout_text, "ours\n");
    expect_no_children_left();
}

// A killed child whose end is not seen in time is left to a background reaper, and the run
// returns without an exit status instead of waiting on.
TEST(RunProcess, TheWaitAfterAKillIsBounded) {
    {
        const ScopedFault unseen(FaultOp::ProcessReap, 0);
        const auto outcome = run_process(
            ProcessSpec{.argv = {"/bin/sh", "-c", "sleep 30"}, .timeout = 100ms, .kill_wait = 200ms});
        ASSERT_TRUE(outcome) << outcome.error().text;
        EXPECT_TRUE(outcome->timed_out);
        EXPECT_EQ(outcome->exit_code, std::nullopt);
        EXPECT_EQ(outcome->signal, std::nullopt);
        EXPECT_EQ(unseen.hits(), 1);
    }
    // The reaper takes the killed child; nothing is left behind.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(-1, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    expect_no_children_left();

    // Seen in time, the killed child's status is reported as without a bound.
    const auto seen = run_process(
        ProcessSpec{.argv = {"/bin/sh", "-c", "sleep 30"}, .timeout = 100ms, .kill_wait = 5000ms});
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->signal, SIGKILL);
    expect_no_children_left();
}

TEST(RunProcess, ChildThatIgnoresItsInputDoesNotHurtUs) {
    const auto outcome = run_ok(
        ProcessSpec{.argv = {"/bin/sh", "-c", "exec 0<&-; echo done"}, .stdin_text = std::string(1 << 20, 'x')});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.stdout_text, "done\n");
}

TEST(RunProcess, AppliesWorkingFolderAndEnvironment) {
    const auto folder = std::filesystem::temp_directory_path();
    const auto outcome = run_ok(ProcessSpec{.argv = {"/bin/sh", "-c", "pwd; printf '%s|%s' \"$VOKTA_A\" \"$HOME\""},
                                            .cwd = folder,
                                            .environment = {{"VOKTA_A", "a b"}, {"HOME", "/nowhere"}}});
    EXPECT_EQ(outcome.stdout_text, std::filesystem::canonical(folder).string() + "\na b|/nowhere");
}

TEST(RunProcess, ArgumentsAreNeverReparsed) {
    const auto outcome = run_ok(ProcessSpec{.argv = {"printf", "%s\\n", "two words", "$HOME", "*"}});
    EXPECT_EQ(outcome.stdout_text, "two words\n$HOME\n*\n");
}

// What a streaming run handed on, per stream, as one text each.
struct StreamedOutput {
    std::mutex mutex;
    std::string out;
    std::string err;
    std::size_t calls = 0;

    OutputHandler handler() {
        return [this](OutputStream stream, std::string_view chunk) {
            const std::scoped_lock lock(mutex);
            (stream == OutputStream::Stdout ? out : err).append(chunk);
            ++calls;
        };
    }
};

TEST(RunProcess, StreamsOutputToTheHandlerInsteadOfCollectingIt) {
    StreamedOutput streamed;
    const auto outcome = run_ok(ProcessSpec{
        .argv = {"/bin/sh", "-c", "printf 'one\\n'; printf 'warn\\n' >&2; head -c 200000 /dev/zero; exit 4"},
        .on_output = streamed.handler()});
    EXPECT_EQ(outcome.exit_code, 4);
    EXPECT_TRUE(outcome.stdout_text.empty());
    EXPECT_TRUE(outcome.stderr_text.empty());
    EXPECT_EQ(streamed.out, "one\n" + std::string(200000, '\0'));
    EXPECT_EQ(streamed.err, "warn\n");
}

// A child that prints and then hangs: its first line reaches the handler while it still runs, and
// a cancel from another thread kills it with what it started.
TEST(RunProcess, CancelFromAnotherThreadEndsAHangingChild) {
    auto cancel = ProcessCancel::create();
    ASSERT_TRUE(cancel) << cancel.error().text;
    std::promise<void> printed;
    auto printed_seen = printed.get_future();
    bool announced = false;
    std::thread canceller([&] {
        printed_seen.wait();
        (*cancel)->request();
    });
    const auto outcome = run_ok(ProcessSpec{.argv = {"/bin/sh", "-c", "echo ready; sleep 30 & sleep 30; wait"},
                                            .on_output =
                                                [&](OutputStream, std::string_view chunk) {
                                                    if (!announced && chunk.find("ready") != std::string_view::npos) {
                                                        announced = true;
                                                        printed.set_value();
                                                    }
                                                },
                                            .cancel = *cancel});
    canceller.join();
    EXPECT_TRUE(announced);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, SIGKILL);

    // Once requested, a later run starts nothing at all.
    const auto later = run_process(ProcessSpec{.argv = {"/bin/sh", "-c", "exit 0"}, .cancel = *cancel});
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->cancelled);
    EXPECT_EQ(later->exit_code, std::nullopt);
}

TEST(RunProcess, DeadlineEndsAStreamingRunThatStopsPrinting) {
    StreamedOutput streamed;
    const auto outcome = run_ok(ProcessSpec{
        .argv = {"/bin/sh", "-c", "echo 10%; sleep 30"}, .timeout = 200ms, .on_output = streamed.handler()});
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(streamed.out, "10%\n");
}

class StartFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(not_executable_) << "#!/bin/sh\n";
        std::filesystem::permissions(not_executable_, std::filesystem::perms::owner_read);
    }

    linux_backend::ScratchFolder scratch_;
    const std::filesystem::path not_executable_ = scratch_.path() / "not-executable.sh";
};

TEST_F(StartFailureTest, ProgramsThatCannotStartGiveTheSystemError) {
    struct Case {
        const char* what;
        ProcessSpec request;
        int code;
    };
    const Case cases[] = {
        {"not on PATH", {.argv = {"vokta-no-such-program"}}, ENOENT},
        {"no such path", {.argv = {"/nonexistent/program"}}, ENOENT},
        {"not executable", {.argv = {not_executable_.string()}}, EACCES},
        {"missing working folder", {.argv = {"/bin/true"}, .cwd = "/nonexistent/folder"}, ENOENT},
        {"no program", {}, EINVAL},
    };
    for (const auto& c : cases) {
        const auto outcome = run_process(c.request);
        ASSERT_FALSE(outcome) << c.what;
        EXPECT_EQ(outcome.error().code, c.code) << c.what << ": " << outcome.error().text;
    }
    EXPECT_EQ(run_process(cases[0].request).error().text, "No such file or directory (os error 2)");
    expect_no_children_left();
}

TEST(RunProcess, InjectedSpawnFailureStartsNothing) {
    const ScopedFault fault(FaultOp::ProcessSpawn, EAGAIN);
    const auto outcome = run_process(shell("exit 0"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, EAGAIN);
    EXPECT_EQ(fault.hits(), 1);
    // Told apart from a failed wait.
    const auto steps = run_process_steps(shell("exit 0"));
    ASSERT_FALSE(steps);
    EXPECT_EQ(steps.error().step, ProcessStep::Start);
}

}  // namespace
}  // namespace vokta::platform
