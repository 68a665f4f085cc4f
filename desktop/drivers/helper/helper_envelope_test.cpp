#include "desktop/drivers/helper/helper_envelope.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/device_nodes/windows_command_line.hpp"

namespace vokta::helper {
namespace {

using journal::DriverJournalOutcome;

TEST(QuoteHelperArg, QuotesOnlyWhatNeedsItAndReadsBackAsOneArgument) {
    struct Case {
        std::string_view argument;
        std::string_view quoted;
    };
    const Case cases[] = {
        {R"(C:\Program Files\x\)", R"("C:\Program Files\x\\")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {"", R"("")"},
        {R"(C:\dir\state.json)", R"(C:\dir\state.json)"},
        {"tab\there", "\"tab\there\""},
        {"no\u00a0break", "\"no\u00a0break\""},
        {"ideographic\u3000space", "\"ideographic\u3000space\""},
        {R"(\\server\share\ dir\)", R"("\\server\share\ dir\\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_helper_arg(c.argument), c.quoted) << c.argument;
    }
    // Several quoted arguments joined with blanks split back into exactly themselves.
    std::vector<std::string> arguments;
    for (const auto& c : cases) arguments.emplace_back(c.argument);
    EXPECT_EQ(platform::split_windows_parameters(helper_parameters(arguments)), arguments);
}

TEST(HelperErrorEnvelope, HasTheFailedShapeWithTheTraceId) {
    const auto envelope = helper_error_envelope({"helper_timeout", "helper did not exit within 10000 ms"}, "t-1");
    EXPECT_EQ(envelope, json::Value::parse(R"({"ok":false,"error":{"code":"helper_timeout",)"
                                           R"("message":"helper did not exit within 10000 ms"},)"
                                           R"("helper_version":"0.10.3100","platform":"linux","trace_id":"t-1"})"));
    EXPECT_EQ(helper_error_envelope({"x", "y"}, "")["trace_id"], "");
}

TEST(JournalOutcome, OnlyABooleanTrueIsOk) {
    struct Case {
        std::string_view envelope;
        DriverJournalOutcome outcome;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {R"("text")", DriverJournalOutcome::Fail, std::nullopt},
        {R"({})", DriverJournalOutcome::Fail, std::nullopt},
        {R"({"ok":"true"})", DriverJournalOutcome::Fail, std::nullopt},
        {R"({"ok":true,"error":{"code":"e"}})", DriverJournalOutcome::Ok, std::nullopt},
        {R"({"ok":false,"error":{"code":"pnputil_failed"}})", DriverJournalOutcome::Fail, "pnputil_failed"},
        {R"({"ok":false,"error":{"code":7}})", DriverJournalOutcome::Fail, std::nullopt},
        {R"({"error":{"code":"uac_cancelled"}})", DriverJournalOutcome::Fail, "uac_cancelled"},
    };
    for (const auto& c : cases) {
        const auto [outcome, code] = journal_outcome(json::Value::parse(c.envelope));
        EXPECT_EQ(outcome, c.outcome) << c.envelope;
        EXPECT_EQ(code, c.code) << c.envelope;
    }
}

}  // namespace
}  // namespace vokta::helper
