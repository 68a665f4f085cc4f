#include "platform/window_shell/command.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace vokta::platform::window_shell {
namespace {

TEST(CommandReply, AnswersExactlyOnceEvenWhenThreadsRace) {
    std::atomic<int> answers{0};
    std::string text;
    CommandReply reply([&](bool success, std::string json_text) {
        ++answers;
        EXPECT_TRUE(success);
        text = std::move(json_text);
    });
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([reply, i] { reply.resolve(std::to_string(i)); });
    }
    threads.clear();
    EXPECT_EQ(answers.load(), 1);
    EXPECT_TRUE(reply.answered());
    reply.reject_text("late");
    EXPECT_EQ(answers.load(), 1);
}

TEST(CommandReply, RejectionsAreJsonText) {
    std::vector<std::pair<bool, std::string>> seen;
    CommandReply text_reply([&](bool ok, std::string t) { seen.emplace_back(ok, std::move(t)); });
    text_reply.reject_text("Command \"x\" not found");
    CommandReply object_reply([&](bool ok, std::string t) { seen.emplace_back(ok, std::move(t)); });
    object_reply.reject(json::Value{{"kind", "busy"}});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<bool, std::string>{false, R"("Command \"x\" not found")"}));
    EXPECT_EQ(seen[1], (std::pair<bool, std::string>{false, R"({"kind":"busy"})"}));
}

}  // namespace
}  // namespace vokta::platform::window_shell
