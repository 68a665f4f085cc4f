// Feeds arbitrary report bodies (the input after its first byte cut at each NUL byte, sent as
// many rounds as the first byte says, all at one instant) to the trace as a page nobody paired
// posts them. Checks what the trace relies on: each line it is handed reads back as one object
// whose only member is "report", holding the report's JSON value or, when the body is no JSON or
// nests as deep as the reader takes, its text; no report over the size bound is written; and the
// lines written at one instant stay within the unpaired pages' burst.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "common/utf8.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "desktop/lan/services/report_trace.hpp"

namespace {

namespace lan = vokta::lan_upload;
namespace json = vokta::json;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "tokenless report fuzz: %s\n", what);
        std::abort();
    }
}

// The deepest nesting of arrays and objects in JSON text, counted outside strings.
std::size_t nesting(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The line the trace was handed for one report must carry it under its own key alone: its JSON
// value, or its text when it is no JSON or nests too deep to be read again one level down.
void check_line(std::string_view report, std::string_view line) {
    constexpr std::size_t kReaderDepth = 128;
    require(report.size() <= lan::kTokenlessTraceReportBytes, "a report over the size bound is written");
    const auto read = json::parse(line);
    require(read.has_value(), "a written line is no JSON the trace reads");
    require(read->is_object() && read->size() == 1 && read->contains("report"), "a line with members of its own");
    const auto as_json = json::parse(report);
    const bool as_value = as_json && nesting(report) < kReaderDepth;
    const json::Value expected = as_value ? *as_json : json::Value(std::string(report));
    require((*read)["report"] == expected, "the report under its key is not the report sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int rounds = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> lines;
    lan::ServerServices services;
    services.io_log_json = [&lines](std::string_view text) { lines.emplace_back(text); };
    const lan::Instant now{std::chrono::hours(1)};

    std::uint64_t written = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t start = 0; start <= bytes.size();) {
            const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
            const std::string_view piece = bytes.substr(start, end - start);
            start = end + 1;
            // The route hands on a body that is no UTF-8 as the empty text.
            const std::string report = vokta::common::is_valid_utf8(piece) ? std::string(piece) : std::string();
            const std::size_t before = lines.size();
            lan::trace_report(services, report, false, now);
            require(lines.size() - before <= 1, "one report gives more than one line");
            if (lines.size() > before) {
                // a later round hands the same reports again: their lines were checked in the first
                if (round == 0) check_line(report, lines.back());
                written += lines.back().size();
            }
        }
    }
    require(written <= lan::kTokenlessTraceBurstBytes, "the lines of one instant pass the burst");
    return 0;
}
