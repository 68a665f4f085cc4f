#pragma once
// A private Secret Service for tests: runs tests of the calling test binary against a real Secret Service without
// touching the user's own keyring. The test binary starts itself again, restricted to the inner
// tests, inside a fresh D-Bus session (dbus-run-session) with its own HOME and XDG_RUNTIME_DIR
// under a scratch folder; the inner tests start gnome-keyring-daemon there with a login keyring
// unlocked by a password given on its standard input. It needs no display and works as root.
// The other kind of run reaches no bus at all, like a machine without any keyring daemon.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/error.hpp"
#include "platform/known_folders.hpp"
#include "platform/linux/scratch_folder.hpp"
#include "platform/random.hpp"

namespace vokta::testing::keyring {

enum class SessionKind { Keyring, NoBus };

inline constexpr std::string_view kSessionVar = "VOKTA_TEST_SECRET_SESSION";

// The kind of run this process is, when it is an inner run.
inline std::optional<SessionKind> inner_session() {
    const auto value = platform::env()->get(kSessionVar);
    if (value == "keyring") {
        return SessionKind::Keyring;
    }
    if (value == "no-bus") {
        return SessionKind::NoBus;
    }
    return std::nullopt;
}

// Runs the tests of this binary that `gtest_filter` selects in a fresh run of the given kind
// and returns what it printed. The environment is rebuilt from scratch, so neither the user's
// bus nor a display can leak in.
inline platform::Result<platform::ProcessOutcome> run_inner(SessionKind kind, std::string_view gtest_filter) {
    const auto exe = platform::current_exe();
    if (!exe) {
        return std::unexpected(exe.error());
    }
    const platform::linux_backend::ScratchFolder scratch;
    const auto home = scratch.path() / "home";
    const auto runtime = scratch.path() / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    std::vector<std::string> argv = {"/usr/bin/env", "-i",
                                     "PATH=" + platform::env()->get("PATH").value_or("/usr/bin:/bin"),
                                     "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string()};
    for (const std::string_view sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const auto value = platform::env()->get(sanitizer)) {
            argv.push_back(std::string(sanitizer) + "=" + *value);
        }
    }
    if (kind == SessionKind::Keyring) {
        argv.push_back(std::string(kSessionVar) + "=keyring");
        argv.insert(argv.end(), {"dbus-run-session", "--"});
    } else {
        argv.push_back(std::string(kSessionVar) + "=no-bus");
        argv.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime / "no-bus").string());
    }
    argv.push_back(exe->string());
    argv.push_back("--gtest_filter=" + std::string(gtest_filter));

    platform::ProcessSpec spec;
    spec.argv = std::move(argv);
    spec.timeout = std::chrono::seconds(90);
    return platform::run_process(spec);
}

// In an inner keyring run: starts the keyring daemon of this session with the secrets
// component and a login keyring unlocked by a throwaway password.
inline platform::Result<void> start_keyring_daemon() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = platform::system_random().fill(bytes); !filled) {
        return std::unexpected(filled.error());
    }
    std::string password;
    for (const auto byte : bytes) {
        password += static_cast<char>('a' + byte % 26);
    }
    platform::ProcessSpec spec;
    spec.argv = {"gnome-keyring-daemon", "--unlock", "--components=secrets"};
    spec.stdin_text = password;
    spec.timeout = std::chrono::seconds(30);
    const auto outcome = platform::run_process(spec);
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    if (outcome->exit_code != 0) {
        return std::unexpected(platform::Error{0, "gnome-keyring-daemon failed: " + outcome->stderr_text});
    }
    return {};
}

// Whether an inner run passed every test it was asked to run, and ran `expected` of them.
inline bool inner_run_passed(const platform::ProcessOutcome& outcome, int expected) {
    return outcome.exit_code == 0 &&
           outcome.stdout_text.find("[  PASSED  ] " + std::to_string(expected) + " test") != std::string::npos &&
           outcome.stdout_text.find("[  SKIPPED ]") == std::string::npos;
}

// The prologue of a test that needs a session of `kind`. Outside that session it runs the
// current test again inside a fresh one, checks that it passed there and returns true: the
// caller returns at once. Inside (in a keyring run, with the daemon started) it returns false
// and the test goes on.
inline bool delegated_to(SessionKind kind) {
    if (inner_session() == kind) {
        if (kind == SessionKind::Keyring) {
            const auto started = start_keyring_daemon();
            EXPECT_TRUE(started) << (started ? "" : started.error().text);
        }
        return false;
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto outcome = run_inner(kind, std::string(test->test_suite_name()) + "." + test->name());
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
    if (outcome) {
        EXPECT_TRUE(inner_run_passed(*outcome, 1)) << "inner run:\n" << outcome->stdout_text << outcome->stderr_text;
    }
    return true;
}

}  // namespace vokta::testing::keyring
