#include "testing/phone_app/hostile.hpp"

#include "testing/phone_app/discovery.hpp"
#include "testing/phone_app/phone_messages.hpp"

namespace vokta::testing::phone_app {

namespace {

std::string pairing_hello(const HostileContext& context, std::string_view json) {
    return "HELLO " + context.pairing_code + " " + std::string(json);
}

}  // namespace

std::string hostile_datagram(Hostile kind, const HostileContext& c) {
    switch (kind) {
        case Hostile::Oversized: return ping_text(std::string(9000 - 5, 'A'));
        case Hostile::InvalidUtf8Hello: return pairing_hello(c, "{\"model\":\"Pixel\xff\xfe\xc0\xaf\",\"protocol\":1}");
        case Hostile::TruncatedHello: {
            Hello hello;
            hello.arg = c.pairing_code;
            const auto full = hello_text(hello);
            return full.substr(0, full.size() - 9);
        }
        case Hostile::TruncatedDiscovery: {
            const auto full = discovery_request_text(c.desktop_id, "n0nce");
            return full.substr(0, full.size() - 4);
        }
        case Hostile::FutureProtocolHello: {
            Hello hello;
            hello.arg = c.pairing_code;
            hello.protocol = 2;
            return hello_text(hello);
        }
        case Hostile::FutureDiscoveryVersion:
            return "VTDISCOVER/2 " +
                   discovery_request_text(c.desktop_id, "n0nce").substr(discovery_request_prefix.size());
        case Hostile::HelloProtocolAsText: return pairing_hello(c, R"({"model":"Pixel","protocol":"1"})");
        case Hostile::HelloDuplicateMember: return pairing_hello(c, R"({"model":"Pixel","protocol":1,"protocol":1})");
        case Hostile::DiscoveryDuplicateNonce:
            return std::string(discovery_request_prefix) + R"({"desktopId":")" + c.desktop_id +
                   R"(","nonce":"a","nonce":"b"})";
        case Hostile::DiscoveryLongNonce: return discovery_request_text(c.desktop_id, std::string(257, 'n'));
        case Hostile::DeviceWithoutApi:
            return R"(DEV - {"brand":"google","density":2.625,"device":"shiba","manufacturer":"Google",)"
                   R"("model":"Pixel 8","natH":2400,"natW":1080})";
        case Hostile::DisplayStateNegativeEpoch: return display_state_text(1, R"({"topologyEpoch":-1})");
        case Hostile::DisplayStateOversized: {
            std::string document = R"({"topologyEpoch":1,"pad":")";
            document += std::string(6145 - document.size() - 2, 'x');
            document += "\"}";
            return display_state_text(1, document);
        }
        case Hostile::RotationOutOfRange: return "ROT - 70000 1080 2400";
        case Hostile::CalNegativeSequence: return "CAL " + c.session_id + " -1 RAW_TEST_READY";
        case Hostile::LowerCasePing: return "ping";
        case Hostile::Empty: return {};
        case Hostile::CursorPacketFromPhone: return std::string("\x01\x01\x00\x00\x00\x40\x00\x40", 8);
    }
    return {};
}

}  // namespace vokta::testing::phone_app
