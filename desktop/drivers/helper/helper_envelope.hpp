#pragma once
// The small pieces around a helper run: the run's failure, the parameter quoting of an elevated
// start, the reading of the answer from what the helper wrote, the envelope a failed run answers
// with, and the journal's reading of an envelope.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/drivers/journal/driver_journal_entry.hpp"

namespace vokta::helper {

// Why one helper run gave no decodable answer. The code is one of: "helper_not_found",
// "helper_spawn_failed", "helper_wait_failed", "helper_timeout", "helper_empty_output",
// "helper_decode_failed", "uac_cancelled", "helper_elevation_failed".
struct HelperRunError {
    std::string code;
    std::string message;

    friend bool operator==(const HelperRunError&, const HelperRunError&) = default;
};

// The one JSON value the helper answered, whatever its `ok`, or why there was none.
using HelperRunResult = std::expected<json::Value, HelperRunError>;

// A run's failure with that code and message.
std::unexpected<HelperRunError> run_failed(std::string_view code, std::string message);

// What the helper wrote is outside bytes: whatever program sits at the helper's path wrote it.
// A stream as text: trimmed of white space, empty when it is not UTF-8.
std::string helper_stream_text(std::string_view bytes);

// An exit code as the run's messages write it: "Some(1)", or "None" when there was none.
std::string helper_exit_text(const std::optional<int>& code);

// The answer of a plain run from its trimmed standard output and standard error: the one JSON
// value on standard output, else "helper_empty_output" or "helper_decode_failed".
HelperRunResult decode_helper_output(const std::string& out, const std::string& err,
                                     const std::optional<int>& exit_code);

// A response file's text, trimmed; "helper_empty_output" when it is not UTF-8.
std::expected<std::string, HelperRunError> response_file_text(std::string_view content);

// The answer in a response file's trimmed text, else "helper_decode_failed".
HelperRunResult decode_response_text(const std::string& text);

// The argument as a Windows program's start-up code reads it back as exactly one argument:
// unchanged when it needs no quotes, else quoted with its backslashes and quotes escaped.
std::string quote_helper_arg(std::string_view argument);

// The parameter text of an elevated start: every argument quoted so, joined with blanks.
std::string helper_parameters(const std::vector<std::string>& arguments);

// An envelope of the helper's failed shape, carrying the run's error and the given trace id.
json::Value helper_error_envelope(const HelperRunError& error, std::string_view trace_id);

// Ok only for an object whose `ok` is true; else fail, with `error.code` when that is a text.
std::pair<journal::DriverJournalOutcome, std::optional<std::string>> journal_outcome(const json::Value& envelope);

}  // namespace vokta::helper
