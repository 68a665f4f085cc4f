#include "desktop/bridge/app_link/link_commands.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace vokta::app_link {

namespace {

std::vector<std::uint8_t> line_of(std::string_view text) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.push_back('\n');
    return out;
}

// A time limit of "no limit" must not overflow the clock.
SteadyTime saturating_after(SteadyTime start, std::chrono::steady_clock::duration span) {
    if (span > SteadyTime::max() - start) return SteadyTime::max();
    return start + span;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> command_line(std::string_view text) {
    const bool printable = std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; });
    if (text.empty() || !printable) return std::nullopt;
    return line_of(text);
}

std::vector<std::uint8_t> ping_command() { return line_of(ping_word); }

std::vector<std::uint8_t> enable_applink_command() { return line_of(enable_applink_word); }

bool applink_supported(std::optional<std::uint32_t> fw_proto) { return fw_proto && *fw_proto >= applink_min_fw_proto; }

bool is_applink_ack(std::string_view line) { return common::trim(line) == applink_ack; }

PingProgress ping_progress(std::uint64_t handshake_seq_before, std::uint64_t handshake_seq, bool hid_state_known) {
    if (handshake_seq <= handshake_seq_before) return PingProgress::no_handshake;
    return hid_state_known ? PingProgress::answered : PingProgress::handshake;
}

PingSchedule::PingSchedule(SteadyTime first_ping_at, std::chrono::steady_clock::duration timeout)
    : deadline_(saturating_after(first_ping_at, timeout)),
      next_ping_(saturating_after(first_ping_at, ping_repeat_interval)) {}

PingSchedule::Step PingSchedule::after_wait(SteadyTime now, bool line_arrived, PingProgress progress) {
    if (progress == PingProgress::answered) return Step::answered;
    if (now >= deadline_) return progress == PingProgress::handshake ? Step::handshake_only : Step::unanswered;
    if (line_arrived || now < next_ping_) return Step::wait;
    next_ping_ = now + ping_repeat_interval;
    return Step::ping_again;
}

}  // namespace vokta::app_link
