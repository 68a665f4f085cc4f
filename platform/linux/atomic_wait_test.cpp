#include "platform/atomic_wait.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <thread>

#include "platform/event_wait.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using Word = std::atomic<std::uint32_t>;

// Whether a thread of this process is asleep in the kernel (state S of its stat line).
bool asleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

// One thread waiting on a word, watched from the test.
class Waiter {
public:
    Waiter(Word& word, std::uint32_t seen, std::optional<nanoseconds> timeout = std::nullopt)
        : word_(word), thread_([this, seen, timeout] {
              thread_id_.store(::gettid());
              result_ = wait_on_word(word_, seen, timeout);
              done_.store(true);
          }) {}
    // A test that failed half-way still gets its thread back.
    ~Waiter() {
        if (!done()) {
            word_.fetch_add(1);
            wake_all(word_);
        }
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // The waiter sleeps in its wait, so what ends the wait now is what the test does next.
    [[nodiscard]] bool sleeps() const {
        return testing::eventually([&] { return thread_id_.load() != 0 && !done() && asleep(thread_id_.load()); });
    }
    [[nodiscard]] bool still_sleeps() const { return !done() && asleep(thread_id_.load()); }
    [[nodiscard]] bool done() const { return done_.load(); }
    [[nodiscard]] bool ends() const {
        return testing::eventually([&] { return done(); });
    }
    [[nodiscard]] WordWait result() const { return result_; }

private:
    Word& word_;
    std::atomic<pid_t> thread_id_{0};
    std::atomic<bool> done_{false};
    WordWait result_ = WordWait::TimedOut;
    std::jthread thread_;  // last: joined before the members above go away
};

TEST(AtomicWait, ReturnsAtOnceWhenTheWordNoLongerHoldsTheValue) {
    Word word{7};
    EXPECT_EQ(wait_on_word(word, 6), WordWait::Woken);
    EXPECT_EQ(wait_on_word(word, 6, 1h), WordWait::Woken);
    // A change and a wake that came before the wait are not lost either.
    word.store(8);
    wake_all(word);
    EXPECT_EQ(wait_on_word(word, 7, 1h), WordWait::Woken);
}

TEST(AtomicWait, TimesOutWhileTheWordHoldsTheValue) {
    const Word word{3};
    for (const nanoseconds timeout : {nanoseconds(-1ms), nanoseconds(0), nanoseconds(1), nanoseconds(1ms), 2ms + 1ns}) {
        EXPECT_EQ(wait_on_word(word, 3, timeout), WordWait::TimedOut) << timeout.count() << " ns";
    }
}

struct SleeperCase {
    const char* name;
    std::optional<nanoseconds> timeout;
    friend void PrintTo(const SleeperCase& c, std::ostream* os) { *os << c.name; }
};

class AtomicWaitSleeperTest : public ::testing::TestWithParam<SleeperCase> {};

TEST_P(AtomicWaitSleeperTest, AChangeAndAWakeEndTheSleep) {
    Word word{0};
    const Waiter waiter(word, 0, GetParam().timeout);
    ASSERT_TRUE(waiter.sleeps());
    word.store(1);
    wake_one(word);
    ASSERT_TRUE(waiter.ends());
    EXPECT_EQ(waiter.result(), WordWait::Woken);
}

// Time-outs beyond a 32-bit millisecond count must not turn into an instant time-out.
INSTANTIATE_TEST_SUITE_P(
    TimeOuts, AtomicWaitSleeperTest,
    ::testing::Values(SleeperCase{"None", std::nullopt}, SleeperCase{"AnHour", nanoseconds(1h)},
                      SleeperCase{"LongestMilliseconds", nanoseconds(std::chrono::milliseconds(longest_timeout_ms))},
                      SleeperCase{"BeyondMilliseconds", nanoseconds(std::chrono::milliseconds(1LL << 32))},
                      SleeperCase{"LongestDuration", nanoseconds::max()}),
    case_names::by_name);

TEST(AtomicWait, AWakeEndsTheSleepEvenWhenTheWordIsBackToTheValue) {
    Word word{5};
    const Waiter waiter(word, 5);
    ASSERT_TRUE(waiter.sleeps());
    word.store(6);
    word.store(5);
    wake_all(word);
    ASSERT_TRUE(waiter.ends());
    EXPECT_EQ(waiter.result(), WordWait::Woken);
    // Which is why waiters look again: the word says there is nothing new.
    EXPECT_EQ(word.load(), 5U);
}

TEST(AtomicWait, WakeOneEndsOneSleepAndWakeAllTheRest) {
    Word word{0};
    std::list<Waiter> waiters;
    for (int i = 0; i < 3; ++i) waiters.emplace_back(word, 0);
    for (const Waiter& waiter : waiters) {
        ASSERT_TRUE(waiter.sleeps());
    }
    word.store(1);

    wake_one(word);
    const auto ended = [&] { return std::ranges::count_if(waiters, &Waiter::done); };
    ASSERT_TRUE(testing::eventually([&] { return ended() == 1; }));
    for (const Waiter& waiter : waiters) {
        if (!waiter.done()) {
            EXPECT_TRUE(waiter.still_sleeps());
        }
    }

    wake_all(word);
    for (const Waiter& waiter : waiters) {
        ASSERT_TRUE(waiter.ends());
        EXPECT_EQ(waiter.result(), WordWait::Woken);
    }
}

TEST(AtomicWait, TwoThreadsTakeTurnsWithoutLosingAWake) {
    constexpr std::uint32_t turns = 20000;
    Word word{0};
    std::atomic<bool> stalled{false};
    // Each side moves the word on when its turn comes (even for one, odd for the other).
    const auto play = [&](std::uint32_t parity) {
        for (;;) {
            std::uint32_t seen = word.load();
            while (seen < turns && seen % 2 != parity) {
                if (wait_on_word(word, seen, 10s) == WordWait::TimedOut) {
                    stalled.store(true);
                    return;
                }
                seen = word.load();
            }
            if (seen >= turns) return;
            word.store(seen + 1);
            wake_one(word);
        }
    };
    {
        const std::jthread even(play, 0U);
        const std::jthread odd(play, 1U);
    }
    EXPECT_FALSE(stalled.load());
    EXPECT_EQ(word.load(), turns);
}

}  // namespace
}  // namespace vokta::platform
