#include "common/log/logger.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/log/memory_sink.hpp"
#include "common/log/test_clock.hpp"
#include "testing/case_names.hpp"

namespace vokta::log {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr std::string_view kStamp = "2026-12-15T19:24:04.123456Z";

// A real FILE* for the console to write to, read back by the test.
class ConsoleFile {
public:
    ConsoleFile() : file_(std::tmpfile()) {}
    ~ConsoleFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    ConsoleFile(const ConsoleFile&) = delete;
    ConsoleFile& operator=(const ConsoleFile&) = delete;

    std::FILE* get() const { return file_; }

    std::string contents() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
            text.append(buffer, n);
        }
        return text;
    }

private:
    std::FILE* file_;
};

struct ConsoleCase {
    const char* name;
    bool colors;
    Level level;
    std::string expected_level;  // as it appears on the console, padding included
    friend void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }
};

class LoggerConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(LoggerConsole, ColoursOnlyTheLevelWordAndTheFileNever) {
    const ConsoleCase& c = GetParam();
    ConsoleFile console;
    ASSERT_NE(console.get(), nullptr);
    auto file = std::make_shared<testing::MemorySink>();
    Logger logger(
        Config{.filter = *LevelFilter::parse("trace"),
               .console = {.enabled = true, .colors = c.colors, .stream = console.get()},
               .file = file,
               .clock = test::FakeClock(test::at(2026y / December / 15, 19h + 24min + 4s + 123456us)).clock()});

    const std::vector<Field> fields = {{"elapsed_ms", 12}};
    logger.write(c.level, "vokta_lib", "boot: api client ready", fields);

    const std::string plain_level(level_label(c.level));
    const std::string padding(5 - plain_level.size(), ' ');
    const std::string tail = " vokta_lib: boot: api client ready elapsed_ms=12\n";
    EXPECT_EQ(console.contents(), std::string(kStamp) + " " + c.expected_level + tail);
    EXPECT_EQ(file->text(), std::string(kStamp) + " " + padding + plain_level + tail);
    EXPECT_EQ(console.contents().find('\x1b') != std::string::npos, c.colors);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoggerConsole,
                         ::testing::Values(ConsoleCase{"plain_info", false, Level::Info, " INFO"},
                                           ConsoleCase{"plain_error", false, Level::Error, "ERROR"},
                                           ConsoleCase{"colour_info", true, Level::Info, " \x1b[32mINFO\x1b[m"},
                                           ConsoleCase{"colour_warn", true, Level::Warn, " \x1b[33m\x1b[1mWARN\x1b[m"},
                                           ConsoleCase{"colour_error", true, Level::Error,
                                                       "\x1b[31m\x1b[1mERROR\x1b[m"}),
                         case_names::by_name);

TEST(Logger, WritesOnlyWhatTheFilterLetsThroughAndHonoursConsoleOff) {
    ConsoleFile console;
    ASSERT_NE(console.get(), nullptr);
    auto file = std::make_shared<testing::MemorySink>();
    Logger logger(Config{.filter = *LevelFilter::parse("warn,vokta_lib::io=debug"),
                         .console = {.enabled = false, .colors = false, .stream = console.get()},
                         .file = file,
                         .clock = test::FakeClock(test::at(2026y / December / 15)).clock()});

    logger.write(Level::Info, "vokta_lib", "dropped", {});
    logger.write(Level::Debug, "vokta_lib::io", "kept debug", {});
    logger.write(Level::Warn, "vokta_lib", "kept warn", {});
    logger.flush();

    EXPECT_EQ(file->writes(), (std::vector<std::string>{"2026-12-15T00:00:00.000000Z DEBUG vokta_lib::io: kept debug\n",
                                                        "2026-12-15T00:00:00.000000Z  WARN vokta_lib: kept warn\n"}));
    EXPECT_EQ(file->flushes(), 1u);
    EXPECT_EQ(console.contents(), "");
}

}  // namespace
}  // namespace vokta::log
