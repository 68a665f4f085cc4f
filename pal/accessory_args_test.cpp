#include "pal/accessory_args.hpp"

#include <gtest/gtest.h>

namespace vokta_pal {
namespace {

TEST(AccessoryArgs, DecodesWithDefaultsAndClamp) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> reenum_ms;  // none: refused
        const char* error_fragment;
    };
    const Case cases[] = {
        {R"({"platformId":"bus-001/addr-005"})", 3000, ""},
        {R"({"platformId":"bus-001/addr-005","reenumMs":0})", 0, ""},
        {R"({"platformId":"bus-001/addr-005","reenumMs":60001})", 60000, ""},
        {R"({"platformId":"bus-001/addr-005","reenumMs":18446744073709551615,"x":1})", 60000, ""},
        {R"({"platformId":5})", std::nullopt, "invalid type"},
        {R"({})", std::nullopt, "missing field `platformId`"},
        {R"({"platformId":"a","platformId":"b"})", std::nullopt, "duplicate field `platformId`"},
        {R"({"platformId":"a","reenumMs":-1})", std::nullopt, "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto args = decode_activate_args(c.text);
        if (c.reenum_ms) {
            ASSERT_TRUE(args) << args.error().to_string();
            EXPECT_EQ(args->reenum_ms, *c.reenum_ms);
        } else {
            ASSERT_FALSE(args);
            EXPECT_NE(args.error().to_string().find(c.error_fragment), std::string::npos) << args.error().to_string();
        }
    }
}

TEST(AccessoryArgs, HidArgsNeedAStringPlatformId) {
    EXPECT_EQ(decode_hid_args(R"({"platformId":"bus-001/addr-009","other":true})")->platform_id, "bus-001/addr-009");
    EXPECT_FALSE(decode_hid_args(R"({"platformId":null})"));
    EXPECT_FALSE(decode_hid_args(R"([])"));
}

}  // namespace
}  // namespace vokta_pal
