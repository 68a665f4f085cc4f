// The USB diagnosis run against a scripted USB layer (the report file, where it goes, what a
// failed listing or a blocked folder leaves) and the search for the newest report.
#include "desktop/diagnostics/feedback/usb_diagnose.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "common/build_info.hpp"
#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "pal/fake_usb_backend.hpp"
#include "platform/host.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::feedback {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Listing = std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError>;
using AppData = std::expected<fs::path, std::string>;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Report {
    std::string name;
    std::chrono::seconds age;  // how long before the newest time the file was last written
};

struct LatestCase {
    const char* name;
    std::vector<Report> files;
    std::optional<std::string> newest;
};

TEST(LatestUsbDiagnoseLog, TakesTheLatestWriteAmongNamesWithThePrefixAndSuffix) {
    const std::vector<LatestCase> cases = {
        {"the later write wins over the later name",
         {{"usb-diagnose-20261217-010000.log", 60s}, {"usb-diagnose-20261216-230000.log", 0s}},
         "usb-diagnose-20261216-230000.log"},
        {"other names are passed over however new",
         {{"usb-diagnose-20261210-000000.log", 600s},
          {"usb-diagnose-20261217-010000.txt", 0s},
          {"usb-diagnose-20261217-010000.log.bak", 0s},
          {"USB-diagnose-20261217-010000.log", 0s},
          {"old-usb-diagnose-20261217-010000.log", 0s},
          {"usb-diagnose.log", 0s},
          {"usb-diagnose-\xff.log", 0s}},
         "usb-diagnose-20261210-000000.log"},
        {"only other names", {{"vokta.2026-12-16.log", 0s}, {"usb-diagnose-1.zip", 0s}}, std::nullopt},
        {"an empty folder", {}, std::nullopt},
    };
    const auto newest_time = fs::file_time_type::clock::now();
    for (const auto& c : cases) {
        const vokta::testing::ScratchFolder folder;
        for (const auto& file : c.files) {
            vokta::testing::write_file(folder.path() / file.name, "report\n");
            fs::last_write_time(folder.path() / file.name, newest_time - file.age);
        }
        const auto found = latest_usb_diagnose_log(folder.path());
        EXPECT_EQ(found, c.newest ? std::optional(folder.path() / *c.newest) : std::nullopt) << c.name;
    }
}

TEST(LatestUsbDiagnoseLog, AMissingFolderHasNoneAndATieGoesToTheFirstListed) {
    const vokta::testing::ScratchFolder folder;
    EXPECT_EQ(latest_usb_diagnose_log(folder.path() / "logs"), std::nullopt);

    const auto same_time = fs::file_time_type::clock::now();
    for (const char* name : {"usb-diagnose-a.log", "usb-diagnose-b.log", "usb-diagnose-c.log"}) {
        vokta::testing::write_file(folder.path() / name, "report\n");
        fs::last_write_time(folder.path() / name, same_time);
    }
    EXPECT_EQ(latest_usb_diagnose_log(folder.path()), fs::directory_iterator(folder.path())->path());
}

class DiagnoseUsb : public ::testing::Test {
protected:
    DiagnoseUsb() {
        auto phone = vokta_pal::testing::make_device(0x04E8, 0x6860, "bus-001/addr-004", "R58M");
        phone.product = "Galaxy";
        phone.manufacturer = "samsung";
        phone.bcd_device = 0x0400;
        phone.capability = vokta_pal::UsbCapability::AndroidCandidate;
        backend.on_enumerate = [phone](int) -> Listing { return std::vector{phone}; };
    }

    // The report without its time line, which the test checks by its shape.
    static std::string after_time_line(const std::string& text) {
        const auto end = text.find('\n');
        EXPECT_TRUE(std::regex_match(text.substr(0, end),
                                     std::regex(R"(Vokta USB diagnose @ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z)")))
            << text;
        return end == std::string::npos ? std::string() : text.substr(end + 1);
    }

    static std::string platform_line() {
        return "platform=linux arch=" + std::string(platform::host_arch_name()) +
               " appVersion=" + std::string(common::kAppVersion) + "\n";
    }

    vokta_pal::testing::FakeUsbBackend backend;
    vokta::testing::ScratchFolder folder;
};

TEST_F(DiagnoseUsb, WritesTheReportIntoANewLogsFolderAndLogsTheRun) {
    const fs::path app_data = folder.path() / "config" / "com.merzo.vokta";
    const log::testing::CapturedLog captured;
    const UsbDiagnoseResult result = diagnose_usb(backend, app_data);
    EXPECT_EQ(result.summary, "04e8:6860 Galaxy [AndroidCandidate]");
    EXPECT_EQ(result.device_count, 1u);
    const fs::path written(result.log_path);
    EXPECT_EQ(written.parent_path(), app_data / "logs");
    EXPECT_TRUE(std::regex_match(written.filename().string(), std::regex(R"(usb-diagnose-\d{8}-\d{6}\.log)")))
        << result.log_path;
    EXPECT_EQ(after_time_line(read_all(written)),
              platform_line() +
                  "devices=1\n\n"
                  "[0] 04e8:6860 Galaxy (samsung) serial=R58M bcdDevice=0x0400 cap=AndroidCandidate aoa=false\n\n");
    EXPECT_EQ(latest_usb_diagnose_log(app_data / "logs"), written);

    const auto event = captured.find("usb diagnose run");
    ASSERT_TRUE(event) << log::testing::describe(captured.events());
    EXPECT_EQ(event->level, log::Level::Info);
    EXPECT_EQ(event->field("device_count"), "1");
}

TEST_F(DiagnoseUsb, AFailedListingIsAnEmptyList) {
    backend.on_enumerate = [](int) -> Listing {
        return std::unexpected(vokta_pal::UsbError{vokta_pal::UsbErrorKind::Io, "no bus", std::nullopt});
    };
    const UsbDiagnoseResult result = diagnose_usb(backend, folder.path());
    EXPECT_EQ(result.summary, "No USB devices enumerated.");
    EXPECT_EQ(result.device_count, 0u);
    EXPECT_EQ(after_time_line(read_all(result.log_path)), platform_line() + "devices=0\n\n");
}

// Devices that could not be read, or folders that are missing, are named in the report with the
// remedy, and carried to the window, beside whatever was listed.
TEST_F(DiagnoseUsb, WhatCouldNotBeReadIsInTheReportAndTheResult) {
    const std::string remedy =
        "remedy: give the user access with a udev rule per vendor in /etc/udev/rules.d/70-vokta.rules, e.g. "
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"04e8\", TAG+=\"uaccess\" (and 18d1 with ATTR{idProduct}==\"2d0[0-5]\" "
        "for accessory mode), then run: sudo udevadm control --reload-rules && sudo udevadm trigger\n";
    backend.gaps.unopened = {{"Access", 1}};
    const UsbDiagnoseResult denied = diagnose_usb(backend, folder.path());
    EXPECT_EQ(denied.device_count, 1u);
    EXPECT_EQ(json::encode_text(denied.usb_access),
              R"({"listed":1,"denied":1,"unopened":0,"folders":[],"nothingReadable":true})");
    EXPECT_EQ(after_time_line(read_all(denied.log_path)),
              platform_line() +
                  "devices=1\n\n"
                  "[0] 04e8:6860 Galaxy (samsung) serial=R58M bcdDevice=0x0400 cap=AndroidCandidate aoa=false\n\n"
                  "unread: permission denied on 1 of 1 USB device(s); their names and serial numbers were not read\n" +
                  remedy);

    backend.on_enumerate = [](int) -> Listing { return std::vector<vokta_pal::UsbDeviceInfo>{}; };
    backend.gaps = {0, {}, {{"/dev/bus/usb", "No such file or directory"}}};
    const fs::path elsewhere = folder.path() / "second";
    const UsbDiagnoseResult missing = diagnose_usb(backend, elsewhere);
    EXPECT_EQ(
        json::encode_text(missing.usb_access),
        R"({"listed":0,"denied":0,"unopened":0,"folders":[{"folder":"/dev/bus/usb","reason":"No such file or directory"}],"nothingReadable":true})");
    EXPECT_EQ(after_time_line(read_all(missing.log_path)),
              platform_line() +
                  "devices=0\n\nunread: no USB device could be listed: /dev/bus/usb: No such file or directory\n" +
                  remedy);
}

TEST_F(DiagnoseUsb, AReportThatCannotBeWrittenLeavesAnEmptyPathAndTheSummary) {
    struct Case {
        const char* name;
        std::function<AppData()> app_data;
    };
    const Case cases[] = {
        {"logs is a file",
         [&]() -> AppData {
             vokta::testing::write_file(folder.path() / "blocked" / "logs", "not a folder");
             return folder.path() / "blocked";
         }},
        {"a parent is a file",
         [&]() -> AppData {
             vokta::testing::write_file(folder.path() / "file", "not a folder");
             return folder.path() / "file" / "com.merzo.vokta";
         }},
        {"no application data folder", []() -> AppData { return std::unexpected("unknown"); }},
    };
    for (const auto& c : cases) {
        const UsbDiagnoseResult result = diagnose_usb(backend, c.app_data());
        EXPECT_EQ(result.log_path, "") << c.name;
        EXPECT_EQ(result.summary, "04e8:6860 Galaxy [AndroidCandidate]") << c.name;
        EXPECT_EQ(result.device_count, 1u) << c.name;
    }
}

}  // namespace
}  // namespace vokta::feedback
