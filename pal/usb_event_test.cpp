#include "pal/usb_event.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/uuid.hpp"

namespace vokta_pal {
namespace {

using namespace std::chrono;

sys_time<nanoseconds> at(int y, unsigned m, unsigned d, int hh, int mm, int ss, long nanos) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss} + nanoseconds{nanos};
}

TEST(UsbEvent, TimestampHasSignedYearAndNineDecimals) {
    EXPECT_EQ(format_event_time(time_point_cast<system_clock::duration>(at(2025, 6, 1, 8, 9, 10, 123456789))),
              "+002025-06-01T08:09:10.123456789Z");
    EXPECT_EQ(format_event_time(system_clock::time_point{}), "+001970-01-01T00:00:00.000000000Z");
    EXPECT_EQ(format_event_time(time_point_cast<system_clock::duration>(at(1969, 12, 31, 23, 59, 59, 5))),
              "+001969-12-31T23:59:59.000000005Z");
}

TEST(UsbEvent, WritesMembersInOrderWithNulls) {
    UsbEvent event = UsbEvent::make(UsbSeverity::Warn, UsbStep::Open, "line \"one\"\n");
    event.event_id = "0b4e8a53-6c0f-4f61-9a4c-2b7b1f0f3e11";
    event.at = system_clock::time_point{};
    EXPECT_EQ(usb_event_json(event),
              R"({"event_id":"0b4e8a53-6c0f-4f61-9a4c-2b7b1f0f3e11","at":"+001970-01-01T00:00:00.000000000Z",)"
              R"("severity":"warn","step":"open","message":"line \"one\"\n","device_platform_id":null,)"
              R"("usb":null,"code":null})");

    UsbTransferTrace transfer;
    transfer.value = 1;
    transfer.index = 63;
    transfer.length = 0;
    transfer.native_code = -9;
    transfer.elapsed_micros = 412;
    UsbEvent full =
        std::move(event).with_device("bus-001/addr-005/port-2").with_code("hid.x.failed").with_transfer(transfer);
    const auto parsed = vokta::json::parse(usb_event_json(full));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(vokta::json::to_string((*parsed)["usb"]),
              R"({"elapsed_micros":412,"index":63,"length":0,"native_code":-9,"request":null,"value":1})");
    EXPECT_NE(usb_event_json(full).find(
                  R"("usb":{"request":null,"value":1,"index":63,"length":0,"native_code":-9,"elapsed_micros":412})"),
              std::string::npos);
    EXPECT_EQ((*parsed)["device_platform_id"], "bus-001/addr-005/port-2");
    EXPECT_EQ((*parsed)["code"], "hid.x.failed");
}

TEST(UsbEvent, ElapsedBeyondSixtyFourBitsKeepsEveryDigit) {
    ElapsedMicros huge = static_cast<ElapsedMicros>(std::numeric_limits<std::uint64_t>::max());
    huge = huge * 1000 + 7;
    EXPECT_EQ(elapsed_micros_text(huge), "18446744073709551615007");
    EXPECT_EQ(elapsed_micros_text(0), "0");
    UsbEvent event = UsbEvent::make(UsbSeverity::Info, UsbStep::HidSendInput, "x");
    event.usb = UsbTransferTrace{57, 1, 0, 8, std::nullopt, huge};
    EXPECT_NE(usb_event_json(event).find(R"("elapsed_micros":18446744073709551615007})"), std::string::npos);
}

TEST(UsbEvent, FreshEventsCarryARandomIdAndTheCurrentTime) {
    const auto before = system_clock::now();
    const UsbEvent a = UsbEvent::make(UsbSeverity::Info, UsbStep::AoaGetProtocol, "m");
    const UsbEvent b = UsbEvent::make(UsbSeverity::Info, UsbStep::AoaGetProtocol, "m");
    EXPECT_TRUE(vokta::common::is_uuid_v4(a.event_id));
    EXPECT_NE(a.event_id, b.event_id);
    EXPECT_GE(a.at, before);
    EXPECT_FALSE(a.device_platform_id || a.usb || a.code);
}

TEST(UsbEvent, NamesOfSeverityAndStep) {
    const std::pair<UsbStep, std::pair<const char*, const char*>> steps[] = {
        {UsbStep::Enumerate, {"enumerate", "Enumerate"}},
        {UsbStep::AoaSendString, {"aoa_send_string", "AoaSendString"}},
        {UsbStep::AoaStartAccessory, {"aoa_start_accessory", "AoaStartAccessory"}},
        {UsbStep::HidSetReportDesc, {"hid_set_report_desc", "HidSetReportDesc"}},
        {UsbStep::DriverRestore, {"driver_restore", "DriverRestore"}},
    };
    for (const auto& [step, names] : steps) {
        EXPECT_EQ(json_name(step), names.first);
        EXPECT_EQ(display_name(step), names.second);
    }
    EXPECT_EQ(json_name(UsbSeverity::Trace), "trace");
    EXPECT_EQ(display_name(UsbSeverity::Error), "Error");
}

}  // namespace
}  // namespace vokta_pal
