#include "platform/window_shell/page_message.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/case_names.hpp"

namespace vokta::platform::window_shell {
namespace {

struct MessageCase {
    const char* name;
    std::string text;
    bool read;
    std::string command;                 // when read
    std::optional<std::string> json;     // the JSON payload when read, or none for bytes
    std::vector<std::uint8_t> bytes;     // the bytes payload when read
    friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class PageMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PageMessages, ReadAsTheBridgeScriptWritesThem) {
    const auto& c = GetParam();
    const auto message = read_page_message(c.text);
    ASSERT_EQ(message.has_value(), c.read) << (message ? message->name : message.error().text);
    if (!c.read) {
        EXPECT_FALSE(message.error().too_large);
        EXPECT_EQ(message.error().id, std::nullopt);
        return;
    }
    EXPECT_EQ(message->id, 7u);
    EXPECT_EQ(message->name, c.command);
    if (c.json) {
        ASSERT_NE(message->payload.json(), nullptr);
        EXPECT_EQ(json::to_string(*message->payload.json()), *c.json);
    } else {
        ASSERT_NE(message->payload.bytes(), nullptr);
        EXPECT_EQ(*message->payload.bytes(), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PageMessages,
    ::testing::Values(
        MessageCase{"json_payload",
                    R"({"id":7,"cmd":"core_info","payload":{"a":[1,2]}})",
                    true,
                    "core_info",
                    R"({"a":[1,2]})",
                    {}},
        MessageCase{"no_payload_is_an_empty_object", R"({"id":7,"cmd":"core_info"})", true, "core_info", "{}", {}},
        MessageCase{"bytes_payload",
                    R"({"id":7,"cmd":"basemap_upload","bytes":"AQID"})",
                    true,
                    "basemap_upload",
                    std::nullopt,
                    {1, 2, 3}},
        MessageCase{"bad_base64_is_no_bytes",
                    R"({"id":7,"cmd":"basemap_upload","bytes":"*"})",
                    true,
                    "basemap_upload",
                    std::nullopt,
                    {}},
        MessageCase{"not_json", R"({"id":7,"cmd":)", false, "", std::nullopt, {}},
        MessageCase{"no_object", R"([7,"core_info"])", false, "", std::nullopt, {}},
        MessageCase{"negative_id", R"({"id":-7,"cmd":"core_info"})", false, "", std::nullopt, {}},
        MessageCase{"text_id", R"({"id":"7","cmd":"core_info"})", false, "", std::nullopt, {}},
        MessageCase{"no_command", R"({"id":7,"payload":{}})", false, "", std::nullopt, {}}),
    case_names::by_name);

TEST(PageMessageLimit, AMessageOver16MiBIsRefusedUnreadWithItsCallId) {
    const auto message_of = [](std::size_t bytes, std::string_view head) {
        const std::string tail = R"("}})";
        std::string text(head);
        text.append(bytes - text.size() - tail.size(), 'A');
        return text + tail;
    };
    constexpr std::string_view head = R"({"id":42,"cmd":"basemap_upload","payload":{"image":")";
    const auto at_limit = read_page_message(message_of(kMaxPageMessageBytes, head));
    ASSERT_TRUE(at_limit) << at_limit.error().text;
    EXPECT_EQ(at_limit->id, 42u);

    const auto over = read_page_message(message_of(kMaxPageMessageBytes + 1, head));
    ASSERT_FALSE(over);
    EXPECT_TRUE(over.error().too_large);
    EXPECT_EQ(over.error().id, 42u);
    EXPECT_EQ(over.error().text, "message of 16777217 bytes is over the 16777216-byte limit");

    // Without the bridge script's leading id there is no call to answer.
    const auto foreign = read_page_message(message_of(kMaxPageMessageBytes + 1, R"({"cmd":"x","id":42,"p":")"));
    ASSERT_FALSE(foreign);
    EXPECT_TRUE(foreign.error().too_large);
    EXPECT_EQ(foreign.error().id, std::nullopt);
}

}  // namespace
}  // namespace vokta::platform::window_shell
