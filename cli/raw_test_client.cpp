#include "cli/raw_test_client.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "common/json/number_text.hpp"
#include "common/json/value.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/tcp_socket.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cli {
namespace {

bool is_error(const platform::Error& error, std::errc kind) { return error.code == static_cast<int>(kind); }

// The bytes up to and including the first line feed, or to the end of the stream; the whole of
// it within `limit`, and no more than the cap.
std::expected<std::string, CliError> read_reply_line(platform::TcpConnection& connection,
                                                     std::chrono::milliseconds limit,
                                                     const platform::MonotonicClock& clock) {
    const auto timed_out = [&] {
        return std::unexpected(
            CliError{"no raw-test reply from the desktop within " + std::to_string(limit.count() / 1000) + " s", {}});
    };
    const auto deadline = clock.now() + limit;
    std::string line;
    std::array<std::uint8_t, 8192> buffer{};
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now());
        if (left <= std::chrono::milliseconds::zero()) return timed_out();
        if (auto set = connection.set_receive_timeout(left); !set)
            return std::unexpected(CliError{set.error().text, {}});
        const std::size_t room = std::min(buffer.size(), kRawTestReplyCap + 1 - line.size());
        auto got = connection.read(std::span(buffer).first(room));
        if (!got) {
            if (is_error(got.error(), std::errc::resource_unavailable_try_again) ||
                is_error(got.error(), std::errc::operation_would_block)) {
                return timed_out();
            }
            return std::unexpected(CliError{got.error().text, {}});
        }
        if (*got == 0) break;
        const std::string_view piece(reinterpret_cast<const char*>(buffer.data()), *got);
        const std::size_t end = piece.find('\n');
        line.append(piece.substr(0, end == std::string_view::npos ? piece.size() : end + 1));
        if (line.size() > kRawTestReplyCap) {
            return std::unexpected(
                CliError{"raw-test reply longer than " + std::to_string(kRawTestReplyCap) + " bytes", {}});
        }
        if (end != std::string_view::npos) break;
    }
    if (!common::is_valid_utf8(line)) return std::unexpected(CliError{"stream did not contain valid UTF-8", {}});
    return line;
}

}  // namespace

std::string coordinate_text(double value) {
    if (std::isnan(value)) return "NaN";
    std::string text = json::detail::plain_float(value);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

std::string raw_test_line(const command::RawTest& command) {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, command::RawTestStatus>) {
                return "STATUS";
            } else if constexpr (std::is_same_v<C, command::RawTestOrientation>) {
                return "ORIENTATION " + c.target;
            } else if constexpr (std::is_same_v<C, command::RawTestTap>) {
                return "TAP " + coordinate_text(c.x) + " " + coordinate_text(c.y);
            } else {
                return "STOP";
            }
        },
        command);
}

CommandResult raw_test_request(const std::string& line, const Output& output, const RawTestEndpoint& endpoint) {
    auto connection = endpoint.connect(endpoint.port, kRawTestConnectLimit);
    if (!connection) {
        const std::string cause = is_error(connection.error(), std::errc::timed_out) ? "connection timed out"
                                                                                     : connection.error().text;
        return std::unexpected(CliError{kRawTestConnectContext, {cause}});
    }
    // The desktop serves only the user who runs it; the tool likewise speaks only to a desktop
    // of its own user, never to another user's program that took the port first.
    if ((*connection)->peer_owner() != platform::current_user_id()) {
        return std::unexpected(CliError{"raw-test control port " + std::to_string(endpoint.port) +
                                            " is not held by this user's Vokta desktop",
                                        {}});
    }
    const std::string sent = line + "\n";
    if (auto written =
            (*connection)->write_all(std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size()));
        !written) {
        return std::unexpected(CliError{written.error().text, {}});
    }
    auto reply = read_reply_line(**connection, endpoint.reply_limit, *endpoint.clock);
    connection->reset();
    if (!reply) return std::unexpected(reply.error());
    const std::string_view trimmed = common::trim(*reply);
    if (trimmed.empty()) return std::unexpected(CliError{"desktop returned an empty raw-test response", {}});
    output.out << trimmed << '\n';
    auto parsed = json::parse(trimmed);
    if (!parsed) return std::unexpected(CliError{parsed.error().to_string(), {}});
    if (parsed->is_object()) {
        const auto ok = parsed->find("ok");
        if (ok != parsed->end() && ok->is_boolean() && ok->get<bool>()) return {};
        const auto error = parsed->find("error");
        if (error != parsed->end() && error->is_string()) {
            return std::unexpected(CliError{error->get<std::string>(), {}});
        }
    }
    return std::unexpected(CliError{"raw_test_failed", {}});
}

}  // namespace vokta::cli
