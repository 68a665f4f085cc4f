#include "desktop/shell/lib/api_env.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vokta::lib {
namespace {

struct BaseUrlCase {
    std::optional<std::string> raw;
    std::optional<std::string> expected;
};

TEST(ApiEnv, BaseUrlOverride) {
    const std::vector<BaseUrlCase> cases = {
        {std::nullopt, std::nullopt},
        {"  https://api.example.test/v///  ", "https://api.example.test/v"},
        {"\thttps://a.test\n", "https://a.test"},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"///", ""},
        {"https://a.test/\xFF", std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api_base_url_override(c.raw), c.expected) << c.raw.value_or("<unset>");
    }
}

struct DistAreaCase {
    std::optional<std::string> raw;
    std::optional<std::int32_t> expected;
};

TEST(ApiEnv, DistAreaOverride) {
    const std::vector<DistAreaCase> cases = {
        {" 12 ", 12},
        {"+7", 7},
        {"-3", -3},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dist_area_override(c.raw), c.expected) << c.raw.value_or("<unset>");
    }
}

}  // namespace
}  // namespace vokta::lib
