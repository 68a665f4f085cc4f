#include "desktop/drivers/helper/helper_envelope.hpp"

#include <nlohmann/json.hpp>

#include "common/build_info.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/host.hpp"

namespace vokta::helper {

namespace {

bool needs_quotes(std::string_view argument) {
    if (argument.empty()) return true;
    for (std::size_t pos = 0; pos < argument.size();) {
        const auto c = common::decode_utf8_char(argument, pos);
        if (c.code_point == U'"' || common::is_unicode_white_space(c.code_point)) return true;
        pos += c.length;
    }
    return false;
}

}  // namespace

std::unexpected<HelperRunError> run_failed(std::string_view code, std::string message) {
    return std::unexpected(HelperRunError{std::string(code), std::move(message)});
}

std::string helper_stream_text(std::string_view bytes) {
    if (!common::is_valid_utf8(bytes)) return {};
    return std::string(common::trim(bytes));
}

std::string helper_exit_text(const std::optional<int>& code) {
    return code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
}

HelperRunResult decode_helper_output(const std::string& out, const std::string& err,
                                     const std::optional<int>& exit_code) {
    if (out.empty())
        return run_failed("helper_empty_output", "exit=" + helper_exit_text(exit_code) + "; stderr=" + err);
    auto decoded = json::parse(out);
    if (!decoded) return run_failed("helper_decode_failed", decoded.error().to_string() + "; stdout=" + out);
    return std::move(*decoded);
}

std::expected<std::string, HelperRunError> response_file_text(std::string_view content) {
    if (!common::is_valid_utf8(content)) {
        return run_failed("helper_empty_output",
                          "read elevated response file failed: stream did not contain valid UTF-8");
    }
    return std::string(common::trim(content));
}

HelperRunResult decode_response_text(const std::string& text) {
    auto decoded = json::parse(text);
    if (!decoded) return run_failed("helper_decode_failed", decoded.error().to_string() + "; response=" + text);
    return std::move(*decoded);
}

std::string quote_helper_arg(std::string_view argument) {
    if (!needs_quotes(argument)) return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        out.push_back(c);
        backslashes = 0;
    }
    out.append(2 * backslashes, '\\');
    out.push_back('"');
    return out;
}

std::string helper_parameters(const std::vector<std::string>& arguments) {
    std::string parameters;
    for (const auto& argument : arguments) {
        if (!parameters.empty()) parameters.push_back(' ');
        parameters += quote_helper_arg(argument);
    }
    return parameters;
}

json::Value helper_error_envelope(const HelperRunError& error, std::string_view trace_id) {
    json::Value envelope = json::Value::object();
    envelope["ok"] = false;
    json::Value body = json::Value::object();
    body["code"] = error.code;
    body["message"] = error.message;
    envelope["error"] = std::move(body);
    envelope["helper_version"] = std::string(common::kAppVersion);
    envelope["platform"] = std::string(platform::host_platform_name());
    envelope["trace_id"] = std::string(trace_id);
    return envelope;
}

std::pair<journal::DriverJournalOutcome, std::optional<std::string>> journal_outcome(const json::Value& envelope) {
    using journal::DriverJournalOutcome;
    if (!envelope.is_object()) return {DriverJournalOutcome::Fail, std::nullopt};
    const auto ok = envelope.find("ok");
    if (ok != envelope.end() && ok->is_boolean() && ok->get<bool>()) return {DriverJournalOutcome::Ok, std::nullopt};
    const auto error = envelope.find("error");
    if (error != envelope.end() && error->is_object()) {
        const auto code = error->find("code");
        if (code != error->end() && code->is_string()) return {DriverJournalOutcome::Fail, code->get<std::string>()};
    }
    return {DriverJournalOutcome::Fail, std::nullopt};
}

}  // namespace vokta::helper
