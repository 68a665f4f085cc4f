#pragma once
// Test support: records every log event emitted in the process while it lives, whatever the
// installed filter says, so a test can assert "logged X at warn with field y".
//
//   log::testing::CapturedLog captured;
//   run_the_code();
//   auto event = captured.find("device lost");
//   ASSERT_TRUE(event);
//   EXPECT_EQ(event->level, log::Level::Warn);
//   EXPECT_EQ(event->field("serial"), "R58M");
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/log/capture_hub.hpp"
#include "common/log/level.hpp"

namespace vokta::log::testing {

struct CapturedEvent {
    Level level;
    std::string target;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field named `key`.
    std::optional<std::string> field(std::string_view key) const;
};

// One event per line, for failure messages.
std::string describe(const std::vector<CapturedEvent>& events);

class CapturedLog final : private detail::CaptureListener {
public:
    CapturedLog();
    ~CapturedLog() override;
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<CapturedEvent> events() const;

    // The first event whose message equals `message`.
    std::optional<CapturedEvent> find(std::string_view message) const;
    // Every event whose message equals `message`, in order.
    std::vector<CapturedEvent> find_all(std::string_view message) const;
    // The first event whose message contains `fragment`.
    std::optional<CapturedEvent> find_containing(std::string_view fragment) const;

    // For events logged by other threads: the first event with `message`, waiting for it up to
    // `timeout`.
    std::optional<CapturedEvent> wait_for(std::string_view message, std::chrono::milliseconds timeout) const;
    // Every event with `message` once there are at least `count` of them, waiting up to
    // `timeout`; fewer when the time ran out.
    std::vector<CapturedEvent> wait_for_all(std::string_view message, std::size_t count,
                                            std::chrono::milliseconds timeout) const;

    void clear();

private:
    void record(Level level, std::string_view target, std::string_view message, std::span<const Field> fields) override;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<CapturedEvent> events_;
};

}  // namespace vokta::log::testing
