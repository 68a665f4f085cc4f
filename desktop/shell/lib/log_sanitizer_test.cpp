#include "desktop/shell/lib/log_sanitizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/case_names.hpp"

namespace vokta::lib {
namespace {

struct SanitizeCase {
    const char* name;
    std::string line;
    std::string expected;
    friend void PrintTo(const SanitizeCase& c, std::ostream* os) { *os << c.name; }
};

class SanitizeLogLine : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeLogLine, ReplacesOnlyIdeographsBeforeTheFirstMarker) {
    EXPECT_EQ(sanitize_log_line(GetParam().line), GetParam().expected);
}

// "拒绝访问。" is the Chinese system text for "Access is denied."
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeLogLine,
    ::testing::Values(SanitizeCase{"chinese_before_marker", "open failed: 拒绝访问。 (os error 5) tail\n",
                                   "open failed: [localized Windows message omitted] (os error 5) tail\n"},
                      SanitizeCase{"text_between_ideograph_and_marker_goes_too", "x 拒绝 abc (os error 5)",
                                   "x [localized Windows message omitted] (os error 5)"},
                      SanitizeCase{"chinese_after_marker", "open failed: (os error 5) 拒绝访问。\n",
                                   "open failed: (os error 5) 拒绝访问。\n"},
                      SanitizeCase{"no_closing_parenthesis", "open failed: 拒绝访问。 (os error 5\n",
                                   "open failed: 拒绝访问。 (os error 5\n"},
                      SanitizeCase{"no_marker", "plain 拒绝访问。 line\n", "plain 拒绝访问。 line\n"},
                      SanitizeCase{"only_first_marker_counts", "a (os error 1) 拒绝 (os error 5)",
                                   "a (os error 1) 拒绝 (os error 5)"},
                      SanitizeCase{"kana_and_hangul_stay", "ア 접근 (os error 5)", "ア 접근 (os error 5)"},
                      SanitizeCase{"cyrillic_stays", "Отказано в доступе. (os error 5)",
                                   "Отказано в доступе. (os error 5)"},
                      SanitizeCase{"range_edges", "\u33FF\u3400 (os error 2)",
                                   "\u33FF[localized Windows message omitted] (os error 2)"},
                      SanitizeCase{"above_range_stays", "\uA000 (os error 2)", "\uA000 (os error 2)"}),
    case_names::by_name);

// Collects what reaches the file, one entry per write.
class RecordingSink final : public log::ByteSink {
public:
    explicit RecordingSink(std::vector<std::string>* writes, int* flushes) : writes_(writes), flushes_(flushes) {}
    log::SinkResult write(std::string_view bytes) override {
        writes_->emplace_back(bytes);
        return {};
    }
    log::SinkResult flush() override {
        ++*flushes_;
        return {};
    }

private:
    std::vector<std::string>* writes_;
    int* flushes_;
};

class SanitizingLogWriterTest : public ::testing::Test {
protected:
    std::vector<std::string> writes;
    int flushes = 0;
    SanitizingLogWriter writer{std::make_unique<RecordingSink>(&writes, &flushes)};
};

TEST_F(SanitizingLogWriterTest, TwoWritesFormingOneLineGiveOneSanitisedLine) {
    ASSERT_TRUE(writer.write("open failed: 拒绝"));
    EXPECT_TRUE(writes.empty());
    ASSERT_TRUE(writer.write("访问。 (os error 5)\nnext"));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "open failed: [localized Windows message omitted] (os error 5)\n");
}

TEST_F(SanitizingLogWriterTest, SeveralLinesInOneWriteAreWrittenOneByOne) {
    ASSERT_TRUE(writer.write("a\nb\nc"));
    EXPECT_EQ(writes, (std::vector<std::string>{"a\n", "b\n"}));
}

TEST_F(SanitizingLogWriterTest, FlushWritesTheTrailingPartialLine) {
    ASSERT_TRUE(writer.write("first\nlast words"));
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(writes, (std::vector<std::string>{"first\n", "last words"}));
    EXPECT_EQ(flushes, 1);
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(writes.size(), 2u) << "nothing buffered, nothing more written";
}

TEST_F(SanitizingLogWriterTest, InvalidUtf8BecomesReplacementCharacters) {
    ASSERT_TRUE(writer.write("bad \xFF byte\n"));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "bad \xEF\xBF\xBD byte\n");
}

}  // namespace
}  // namespace vokta::lib
