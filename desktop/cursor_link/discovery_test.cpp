// Discovery: which requests a paired desktop answers, and the answer byte by byte.
#include "desktop/cursor_link/discovery.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/trust_store.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::LinkRig;
using testing::Phone;

constexpr std::string_view fixed_desktop_id = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr std::size_t kDiscoveryPrefixBytes = 13;
constexpr std::string_view trusted_secret = "0123456789abcdef0123456789abcdef";

std::string request(std::string_view nonce, std::string_view id = fixed_desktop_id) {
    return "VTDISCOVER/1 {\"desktopId\":\"" + std::string(id) + "\",\"nonce\":\"" + std::string(nonce) + "\"}";
}

struct Discovery : ::testing::Test {
    LinkRig rig;
    Phone phone{rig.port};

    void SetUp() override {
        const auto folder = *rig.files.files.app_data_dir;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / kDesktopIdFile) << fixed_desktop_id;
        trust_phone(trusted_secret);
        auto fields = rig.state->lock();
        fields->cursor_port = 8422;
        fields->upload_port = 8421;
    }

    void trust_phone(std::string_view with_secret) {
        ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"key-1", std::string(with_secret), "Pixel", "3.0.0",
                                                                  "2026-01-02T03:04:05.000000000Z"}),
                  std::nullopt);
    }

    // The answer to the datagram, if any: a request that is always answered follows it, and the
    // receive thread takes datagrams in order.
    std::optional<std::string> answer(const std::string& datagram) {
        phone.send(datagram);
        phone.send(request("sentinel"));
        auto first = phone.receive();
        if (!first) {
            ADD_FAILURE() << "the sentinel request got no answer";
            return std::nullopt;
        }
        if (first->find(R"("nonce":"sentinel")") != std::string::npos) return std::nullopt;
        EXPECT_TRUE(phone.receive()) << "the sentinel's answer";
        return first;
    }
};

TEST_F(Discovery, TheAnswerCarriesThePortsAndTheProof) {
    const auto answered = answer(request("abc"));
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered,
              "VTHERE/1 {\"cursorPort\":8422,\"desktopId\":\"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b\",\"nonce\":\"abc\","
              "\"proof\":\"9aa5af97ecb32af02372b25c45c19f4d64c208f0509b2585aa104d7a7c695729\",\"uploadPort\":8421}");
    EXPECT_EQ(answer(request("abc")), answered) << "the same request, the same answer";
}

TEST(DiscoveryProof, AKeyLongerThanABlockIsHashedFirst) {
    EXPECT_EQ(discovery_proof(std::string(100, 'k'), fixed_desktop_id, 8422, 8421, "abc"),
              "2e219d0ad25a196ee6c665a706cc7caff17e7117c38eac69cede70b4afd0ad99");
}

TEST_F(Discovery, WellFormedRequestsAreAnsweredAndOthersIgnored) {
    struct Case {
        const char* label;
        std::string datagram;
        bool answered;
    };
    const std::string id(fixed_desktop_id);
    std::string upper_id = id;
    std::transform(upper_id.begin(), upper_id.end(), upper_id.begin(), ::toupper);
    const Case cases[] = {
        {"256-byte nonce", request(std::string(256, 'n')), true},
        {"array form", "VTDISCOVER/1 [\"" + id + "\",\"n1\"]", true},
        {"trailing line end", request("n2") + "\r\n", true},
        {"white space before the prefix", "\n\t " + request("n3"), true},
        {"white space inside the value", "VTDISCOVER/1  { \"nonce\" : \"n4\",\t\"desktopId\":\"" + id + "\" } ", true},
        {"other members are ignored", "VTDISCOVER/1 {\"desktopId\":\"" + id + "\",\"nonce\":\"n5\",\"x\":[1]}", true},
        {"id in other letter case", request("n6", upper_id), false},
        {"257-byte nonce", request(std::string(257, 'n')), false},
        {"empty nonce", request(""), false},
        {"nonce missing", "VTDISCOVER/1 {\"desktopId\":\"" + id + "\"}", false},
        {"a member twice", "VTDISCOVER/1 {\"desktopId\":\"" + id + "\",\"nonce\":\"a\",\"nonce\":\"b\"}", false},
        {"a second value", request("n7") + " {}", false},
        {"no blank after the prefix", "VTDISCOVER/1{\"desktopId\":\"" + id + "\",\"nonce\":\"n8\"}", false},
        {"array of three", "VTDISCOVER/1 [\"" + id + "\",\"n9\",\"x\"]", false},
        {"not JSON", "VTDISCOVER/1 hello", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer(c.datagram).has_value(), c.answered) << c.label;
    }
}

TEST_F(Discovery, TheAnswerGoesToTheRequestsSourcePort) {
    const Phone other(rig.port);
    other.send(request("from-other"));
    const auto answered = other.receive();
    ASSERT_TRUE(answered);
    EXPECT_NE(answered->find(R"("nonce":"from-other")"), std::string::npos);
}

TEST_F(Discovery, NothingToProveOrTheBridgeRouteSelectedMeansSilence) {
    struct Case {
        const char* label;
        std::function<void(Discovery&)> arrange;
    };
    const Case cases[] = {
        {"no trust file", [](Discovery& d) { std::filesystem::remove(*d.rig.files.files.app_data_dir / kTrustFile); }},
        {"no trusted device",
         [](Discovery& d) { ASSERT_EQ(save_trust_store(d.rig.files.files, std::nullopt), std::nullopt); }},
        {"bridge route selected", [](Discovery& d) { d.rig.state->lock()->bridge_route_active = true; }},
        {"no upload port", [](Discovery& d) { d.rig.state->lock()->upload_port.reset(); }},
    };
    const auto from = LanAddress::v4({127, 0, 0, 1}, 40000);
    const std::string body = request("silent").substr(kDiscoveryPrefixBytes);
    for (const auto& c : cases) {
        SetUp();
        rig.state->lock()->bridge_route_active = false;
        testing::RecordingSocket socket;
        answer_discovery(*rig.link, body, from, socket);
        ASSERT_EQ(socket.sent().size(), 1u) << c.label << ": answered before";
        c.arrange(*this);
        answer_discovery(*rig.link, body, from, socket);
        EXPECT_EQ(socket.sent().size(), 1u) << c.label;
    }
}

}  // namespace
}  // namespace vokta::cursor_link
