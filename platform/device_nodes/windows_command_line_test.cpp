#include "platform/device_nodes/windows_command_line.hpp"

#include <gtest/gtest.h>

namespace vokta::platform {
namespace {

TEST(WindowsParameters, SplitsByTheWindowsRules) {
    struct Case {
        std::string_view text;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a  b\tc", {"a", "b", "c"}},
        {R"("C:\Program Files\x\\")", {R"(C:\Program Files\x\)"}},
        {R"(C:\dir\state.json)", {R"(C:\dir\state.json)"}},
        {R"("a\"b")", {R"(a"b)"}},
        {R"("a\\\\\"b")", {R"(a\\"b)"}},
        {R"(a\\"b c" d)", {R"(a\b c)", "d"}},
        {R"("" x "")", {"", "x", ""}},
        {R"("a""b")", {R"(a"b)"}},
        {R"("open ended)", {"open ended"}},
        {R"(tail\\)", {R"(tail\\)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_windows_parameters(c.text), c.arguments) << c.text;
    }
}

}  // namespace
}  // namespace vokta::platform
