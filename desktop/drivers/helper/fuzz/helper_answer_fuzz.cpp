// Feeds arbitrary bytes to the reading of the driver helper's answer, as its standard output (up
// to the first NUL; what follows is its standard error) and as a response file, and checks what
// the callers rely on: a failure has the code and message form of its road, both roads read the
// same text as the same answer, an answer writes back as text that reads as the same value, and
// the journal and the status check read any answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/drivers/helper/helper_envelope.hpp"
#include "desktop/drivers/helper/helper_status.hpp"

namespace {

using namespace vokta;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "helper answer fuzz: %s\n", what);
        std::abort();
    }
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void check_answer(const json::Value& answer) {
    const auto again = json::parse(json::to_string(answer));
    require(again.has_value() && *again == answer, "an answer does not read back as the same value");
    const auto [outcome, code] = helper::journal_outcome(answer);
    require(!code || outcome == journal::DriverJournalOutcome::Fail, "an error code on a good outcome");
    (void)helper::supports_firewall_repair(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\0');
    const std::string_view out_bytes = bytes.substr(0, split);
    const std::string_view err_bytes = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);

    const std::string out = helper::helper_stream_text(out_bytes);
    const std::string err = helper::helper_stream_text(err_bytes);
    const auto plain = helper::decode_helper_output(out, err, size % 3 == 0 ? std::nullopt : std::optional<int>(1));
    if (plain) {
        check_answer(*plain);
    } else if (out.empty()) {
        require(plain.error().code == "helper_empty_output" && ends_with(plain.error().message, "; stderr=" + err),
                "an empty output is not helper_empty_output with the standard error");
    } else {
        require(plain.error().code == "helper_decode_failed" && ends_with(plain.error().message, "; stdout=" + out),
                "an unreadable output is not helper_decode_failed with the output");
    }

    const auto text = helper::response_file_text(out_bytes);
    if (!text) {
        require(text.error().code == "helper_empty_output", "a response file not read is not helper_empty_output");
        return 0;
    }
    require(*text == out, "the two roads trim the same bytes differently");
    const auto elevated = helper::decode_response_text(*text);
    if (!elevated) {
        require(elevated.error().code == "helper_decode_failed" &&
                    ends_with(elevated.error().message, "; response=" + *text),
                "an unreadable response is not helper_decode_failed with the response");
    }
    require(elevated.has_value() == plain.has_value() || text->empty(), "the two roads disagree on an answer");
    if (elevated && plain) require(*elevated == *plain, "the two roads read different answers");
    return 0;
}
