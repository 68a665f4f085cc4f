#include "desktop/bridge/app_link/bridge_reply.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace vokta::app_link {
namespace {

using namespace bridge_reply;

struct ReplyCase {
    std::string_view line;
    BridgeReply reply;
};

void expect_replies(std::initializer_list<ReplyCase> cases) {
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE("line \"" + std::string(c.line) + "\"");
        EXPECT_EQ(parse_bridge_reply(c.line), c.reply);
    }
}

TEST(BridgeReplyTest, IdentificationLinesThatAnswerPing) {
    expect_replies({
        {"MAC:a1b2c3d4e5f6", Mac{"A1B2C3D4E5F6"}},
        {"  MAC: a1b2c3d4e5f6  ", Mac{"A1B2C3D4E5F6"}},
        {"MAC:A1B2C3D4E5F6\r", Mac{"A1B2C3D4E5F6"}},
        {"MAC:a1b2c3", MacInvalid{}},
        {"MAC:a1b2c3d4e5f6a7", MacInvalid{}},
        {"MAC:a1b2c3d4e5fg", MacInvalid{}},
        {"MAC:a1:b2:c3:d4:e5", MacInvalid{}},
        {"MAC:", MacInvalid{}},
        {"NAME:Acme|Pad", Name{"Acme", "Pad"}},
        {"NAME: Acme Corp | Pad 2 ", Name{"Acme Corp", "Pad 2"}},
        {"NAME:|Pad", Name{"", "Pad"}},
        {"NAME:|", Name{"", ""}},
        {"NAME:Acme|Pad|2", Other{}},
        {"NAME:Acme Pad", Other{}},
        {"VER:1.2.3", Version{"1.2.3"}},
        {"VER: 1.2.3-rc1 ", Version{"1.2.3-rc1"}},
        {"VER:12345678901234567890123456789012", Version{"12345678901234567890123456789012"}},
        {"VER:123456789012345678901234567890123", Other{}},
        {"VER:1.2 beta", Other{}},
        {"VER:", Other{}},
        {"VER:1.2.\xc3\xa9", Other{}},
        {"PROFILE:ios", Profile{BridgeProfile::ios}},
        {"PROFILE:android", Profile{BridgeProfile::android}},
        {"PROFILE: ios ", Profile{BridgeProfile::ios}},
        {"PROFILE:IOS", Other{}},
        {"PROFILE:harmony", Other{}},
        {"HANDSHAKE:vokta-5", Handshake{5}},
        {"HANDSHAKE:vokta-+5", Handshake{5}},
        {"HANDSHAKE:vokta- 4 ", Handshake{4}},
        {"HANDSHAKE:vokta-4294967295", Handshake{4294967295u}},
        {"HANDSHAKE:vokta-4294967296", Other{}},
        {"HANDSHAKE:vokta-", Other{}},
        {"HANDSHAKE:vokta-+", Other{}},
        {"HANDSHAKE:vokta--", Other{}},
        {"HANDSHAKE:vokta--1", Other{}},
        {"HANDSHAKE:vokta-4 HID ready", Other{}},  // a broken form never falls through to a later one
        {"HANDSHAKE:other-4", Other{}},
    });
}

TEST(BridgeReplyTest, HidStateLines) {
    expect_replies({
        {"HID ready", HidReady{}},
        {"HID Connected", HidReady{}},
        {"usb: HID Connected to host", HidReady{}},
        {"HID ready after Disconnected", HidReady{}},
        {"Disconnected", HidWaiting{}},
        {"hid waiting", HidWaiting{}},
        {"HID WAITING for host", HidWaiting{}},
        {"hid ready", Other{}},
        {"disconnected", Other{}},
    });
}

TEST(BridgeReplyTest, AcknowledgementsAndErrors) {
    expect_replies({
        {"OK:NAME_SET", NameSet{}},
        {"OK:NAME_SET   ", NameSet{}},
        {"OK:NAME_SET!", Other{}},
        {"OK:PROFILE_SET", ProfileSet{}},
        {"OK:APPLINK", Other{}},  // read by the app-link arming itself
        {"ERR:NAME_INVALID", Error{esp32_name_invalid}},
        {"ERR:LINE_TOO_LONG", Error{esp32_name_invalid}},
        {"ERR:PROFILE_INVALID", Error{esp32_profile_invalid}},
        {"ERR:NAME_STORE_FAILED", Error{esp32_name_store_failed}},
        {"ERR: PROFILE_STORE_FAILED", Error{esp32_profile_write_failed}},
        {"ERR:", Error{esp32_name_write_failed}},
        {"ERR:NO_SUCH_THING", Error{esp32_name_write_failed}},
    });
}

TEST(BridgeReplyTest, NoiseIsOther) {
    expect_replies({
        {"", Other{}},
        {"   ", Other{}},
        {"LOAD:rx=120 drop=0", Other{}},
        {"USBSTATE:configured", Other{}},
        {"mac:a1b2c3d4e5f6", Other{}},
        {"xMAC:a1b2c3d4e5f6", Other{}},
        {"PING", Other{}},
        {std::string_view("MAC\0:a1b2c3d4e5f6", 17), Other{}},
    });
}

}  // namespace
}  // namespace vokta::app_link
