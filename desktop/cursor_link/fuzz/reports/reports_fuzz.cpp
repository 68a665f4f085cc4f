// Feeds arbitrary bytes as the linked phone's display and calibration reports. The first byte
// picks the message kind (DEV, DSTATE, DSDIRTY, ROT, CAL, ACK, CURSOR_CONTEXT_READY, LOG, LOG2,
// CDIAG) and the rest follows it as ARG and REST; the same bytes also go through the report
// grammars directly. Checks what callers rely on: answers are only "DSACK <n>" and
// "ACK s1 <n>", a cached display document always carries its epoch, the geometry's degraded list
// never holds an empty or "none" item, and escaped log text holds no control character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/cursor_link/cal_reports.hpp"
#include "desktop/cursor_link/calibration_log.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/display_reports.hpp"
#include "desktop/cursor_link/fuzz/linked_link.hpp"
#include "desktop/cursor_link/report_words.hpp"

namespace {

using namespace vokta::cursor_link;

constexpr std::array<std::string_view, 10> kKinds{
    "DEV ", "DSTATE ", "DSDIRTY ", "ROT ", "CAL ", "ACK ", "CURSOR_CONTEXT_READY ", "LOG ", "LOG2 ", "CDIAG "};

bool is_decimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

void check_grammars(std::string_view text) {
    const auto words = split_words(text);
    (void)parse_cursor_context_ready(words);
    (void)parse_raw_test_ready(words, "s1", 1, text);
    (void)parse_raw_test_hit(words, "s1");
    if (auto record = parse_raw_test_geometry("RAW_TEST_READY2", "s1", text, 1)) {
        for (const auto& item : std::get<CalRawTestReady2>(record->report).geometry.degraded) {
            if (item.empty() || item == "none") std::abort();
        }
    }
    if (clean_dirty_reason(text).size() > 64 * 4) std::abort();
    for (const char c : escape_log_text(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view tail(reinterpret_cast<const char*>(data + 1), size - 1);
    check_grammars(tail);

    vokta::cursor_link::fuzzing::LinkedLink linked;
    const std::string text = std::string(kKinds[data[0] % kKinds.size()]) + vokta::common::decode_utf8_lossy(tail);
    dispatch_message(*linked.link, vokta::common::trim(text), linked.phone(), linked.app);

    for (const std::string& answer : linked.socket->sent) {
        const std::string_view a = answer;
        if (a.starts_with("DSACK ")) {
            if (!is_decimal(a.substr(6))) std::abort();
        } else if (a.starts_with("ACK s1 ")) {
            if (!is_decimal(a.substr(7))) std::abort();
        } else {
            std::abort();
        }
    }
    if (const auto cached = display_state_snapshot(linked.link->state())) {
        // The phone's text is kept as sent: it still reads as a document of the epoch recorded.
        if (!cached->text) std::abort();
        const auto document = vokta::json::parse(*cached->text);
        if (!document || topology_epoch_of(*document) != cached->topology_epoch) std::abort();
    }
    return 0;
}
