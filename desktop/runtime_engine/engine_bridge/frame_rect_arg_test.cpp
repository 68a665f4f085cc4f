#include "desktop/runtime_engine/engine_bridge/frame_rect_arg.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json/decode.hpp"

namespace vokta::runtime_engine::engine_bridge {
namespace {

TEST(FrameRectArg, ReadsTheObjectAndTheArrayForm) {
    struct Case {
        std::string text;
        std::optional<FrameRectArg> rect;
        std::string error;  // the message, without its position
    };
    const std::vector<Case> cases = {
        {R"({"x": 1, "y": 2, "width": 3, "height": 4})", FrameRectArg{1, 2, 3, 4}, ""},
        {R"({"x": 1, "y": 2, "width": 3, "height": 4, "z": 9})", FrameRectArg{1, 2, 3, 4}, ""},
        {R"({"height": 4.5, "width": -3, "y": 2e0, "x": 18446744073709551615})",
         FrameRectArg{18446744073709551615.0, 2, -3, 4.5}, ""},
        {"[1, 2, 3, 4]", FrameRectArg{1, 2, 3, 4}, ""},
        {"[1, 2, 3]", std::nullopt, "invalid length 3, expected struct FrameRectArg with 4 elements"},
        {"[1, 2, 3, 4, 5]", std::nullopt, "invalid length 5, expected struct FrameRectArg with 4 elements"},
        {"[]", std::nullopt, "invalid length 0, expected struct FrameRectArg with 4 elements"},
        {R"({"x": 1, "y": 2, "width": 3})", std::nullopt, "missing field `height`"},
        {R"({"x": 1, "x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt, "duplicate field `x`"},
        {R"({"x": "1", "y": 2, "width": 3, "height": 4})", std::nullopt, "invalid type: string \"1\", expected f64"},
        {"[1, 2, null, 4]", std::nullopt, "invalid type: null, expected f64"},
        {"\"rect\"", std::nullopt, "invalid type: string \"rect\", expected struct FrameRectArg"},
        {"7", std::nullopt, "invalid type: integer `7`, expected struct FrameRectArg"},
    };
    for (const Case& c : cases) {
        const auto decoded = json::decode_text<FrameRectArg>(c.text);
        if (c.rect) {
            ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().to_string();
            EXPECT_EQ(*decoded, *c.rect) << c.text;
        } else {
            ASSERT_FALSE(decoded) << c.text;
            EXPECT_EQ(decoded.error().message, c.error) << c.text;
        }
    }
}

TEST(FrameRectArg, DecodesInsideACommandRecordFromAValue) {
    const auto value = json::parse(R"({"rect": [0, 0, 640, 360]})");
    ASSERT_TRUE(value);
    const auto rect = json::decode<std::optional<FrameRectArg>>((*value)["rect"]);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, (FrameRectArg{0, 0, 640, 360}));
    EXPECT_EQ(json::encode_text(FrameRectArg{1, 2, 3, 4}), R"({"x":1.0,"y":2.0,"width":3.0,"height":4.0})");
}

}  // namespace
}  // namespace vokta::runtime_engine::engine_bridge
