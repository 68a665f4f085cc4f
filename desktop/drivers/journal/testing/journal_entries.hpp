#pragma once
// Fixed driver journal entries for the journal's tests and benchmark, and a file's text.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desktop/drivers/journal/driver_journal_entry.hpp"

namespace vokta::journal::testing {

// 2026-01-02T03:04:05.123456789Z, plus `later`.
inline common::SystemTime fixed_instant(std::chrono::nanoseconds later = {}) {
    using namespace std::chrono;
    return sys_days{year{2026} / 1 / 2} + 3h + 4min + 5s + 123456789ns + later;
}

// A version 4 UUID numbered by `n`.
inline std::string numbered_uuid(unsigned long n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012lx", n);
    return text;
}

// An entry with only the required members.
inline DriverJournalEntry minimal_entry(unsigned long n, common::SystemTime at = fixed_instant()) {
    DriverJournalEntry entry;
    entry.event_id = numbered_uuid(n);
    entry.at = at;
    entry.event = DriverJournalEvent::PackageVerify;
    entry.outcome = DriverJournalOutcome::Ok;
    return entry;
}

// An entry with every member, its texts as a driver install writes them.
inline DriverJournalEntry full_entry() {
    DriverJournalEntry entry;
    entry.event_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    entry.at = fixed_instant();
    entry.event = DriverJournalEvent::DriverInstall;
    entry.outcome = DriverJournalOutcome::Fail;
    entry.code = "bind_failed";
    entry.trace_id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    entry.package_source = "cache";
    entry.package_key = "drv_0123456789abcdef0123456789abcdef";
    entry.hardware_id = "USB\\VID_18D1&PID_4EE1";
    entry.instance_id = "T\xC3\xA9l\xC3\xA9phone \"Pixel\"\t1";
    return entry;
}

// The line of full_entry().
inline constexpr const char* kFullEntryLine =
    R"({"event_id":"0f8fad5b-d9cb-469f-a165-70867728950e","at":"2026-01-02T03:04:05.123456789Z",)"
    R"("event":"driver_install","outcome":"fail","code":"bind_failed",)"
    R"("trace_id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","package_source":"cache",)"
    R"("package_key":"drv_0123456789abcdef0123456789abcdef","hardware_id":"USB\\VID_18D1&PID_4EE1",)"
    "\"instance_id\":\"T\xC3\xA9l\xC3\xA9phone \\\"Pixel\\\"\\t1\"}";

// The whole file, or empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace vokta::journal::testing
