#include "testing/phone_app/hostile.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/utf8.hpp"
#include "testing/phone_app/phone_messages.hpp"

namespace vokta::testing::phone_app {
namespace {

// A hostile datagram that is spoiled in some other way than its name says would let a desktop
// test pass for the wrong reason; each is checked for the one fault it stands for.
TEST(HostileDatagrams, EachHasTheFaultItIsNamedFor) {
    const HostileContext context;
    const auto rest_json = [](const std::string& datagram) {
        const auto words = cut_words(datagram);
        return json::parse(words.rest);
    };
    const auto after_prefix = [](const std::string& datagram) {
        return json::parse(std::string_view(datagram).substr(datagram.find(' ') + 1));
    };
    for (const auto& [kind, name] : all_hostile) {
        SCOPED_TRACE(std::string(name));
        const std::string d = hostile_datagram(kind, context);
        switch (kind) {
            case Hostile::Oversized: EXPECT_EQ(d.size(), 9000u); break;
            case Hostile::InvalidUtf8Hello:
                EXPECT_FALSE(common::is_valid_utf8(d));
                EXPECT_EQ(cut_words(d).arg, context.pairing_code);
                EXPECT_TRUE(rest_json(common::decode_utf8_lossy(d)).has_value()) << "only the bytes are bad";
                break;
            case Hostile::TruncatedHello:
                EXPECT_EQ(cut_words(d).arg, context.pairing_code);
                EXPECT_FALSE(rest_json(d).has_value());
                break;
            case Hostile::TruncatedDiscovery:
                EXPECT_TRUE(d.starts_with("VTDISCOVER/1 "));
                EXPECT_FALSE(after_prefix(d).has_value());
                break;
            case Hostile::FutureProtocolHello: EXPECT_EQ(rest_json(d)->at("protocol"), 2); break;
            case Hostile::FutureDiscoveryVersion:
                EXPECT_TRUE(d.starts_with("VTDISCOVER/2 "));
                EXPECT_EQ(after_prefix(d)->at("desktopId"), context.desktop_id);
                break;
            case Hostile::HelloProtocolAsText: EXPECT_TRUE(rest_json(d)->at("protocol").is_string()); break;
            case Hostile::HelloDuplicateMember:
            case Hostile::DiscoveryDuplicateNonce: {
                const auto key = kind == Hostile::HelloDuplicateMember ? "\"protocol\"" : "\"nonce\"";
                const auto first = d.find(key);
                EXPECT_NE(d.find(key, first + 1), std::string::npos);
                break;
            }
            case Hostile::DiscoveryLongNonce:
                EXPECT_EQ(after_prefix(d)->at("nonce").get<std::string>().size(), 257u);
                break;
            case Hostile::DeviceWithoutApi: {
                const auto device = rest_json(d);
                EXPECT_EQ(device->size(), 7u);
                EXPECT_FALSE(device->contains("api"));
                break;
            }
            case Hostile::DisplayStateNegativeEpoch: EXPECT_EQ(cut_words(d).rest, R"(1 {"topologyEpoch":-1})"); break;
            case Hostile::DisplayStateOversized: {
                const auto rest = cut_words(d).rest;
                const auto document = rest.substr(rest.find(' ') + 1);
                EXPECT_EQ(document.size(), 6145u);
                EXPECT_EQ(json::parse(document)->at("topologyEpoch"), 1) << "too long, otherwise sound";
                break;
            }
            case Hostile::RotationOutOfRange: EXPECT_EQ(cut_words(d).rest, "70000 1080 2400"); break;
            case Hostile::CalNegativeSequence: EXPECT_EQ(cut_words(d).arg, context.session_id); break;
            case Hostile::LowerCasePing: EXPECT_EQ(d, "ping"); break;
            case Hostile::Empty: EXPECT_TRUE(d.empty()); break;
            case Hostile::CursorPacketFromPhone: EXPECT_TRUE(parse_cursor_packet(d).has_value()); break;
        }
    }
}

}  // namespace
}  // namespace vokta::testing::phone_app
