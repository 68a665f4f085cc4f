#include "cli/raw_test_client.hpp"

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

// The bytes up to and including the first line feed, or to the end of the stream.
std::expected<std::string, CliError> read_reply_line(platform::TcpConnection& connection,
                                                     std::chrono::milliseconds limit) {
    if (auto set = connection.set_receive_timeout(limit); !set) return std::unexpected(CliError{set.error().text, {}});
    std::string line;
    std::array<std::uint8_t, 8192> buffer{};
    while (true) {
        auto got = connection.read(buffer);
        if (!got) {
            if (is_error(got.error(), std::errc::resource_unavailable_try_again) ||
                is_error(got.error(), std::errc::operation_would_block)) {
                return std::unexpected(CliError{"no raw-test reply from the desktop within " +
                                                    std::to_string(limit.count() / 1000) + " s",
                                                {}});
            }
            return std::unexpected(CliError{got.error().text, {}});
        }
        if (*got == 0) break;
        const std::string_view piece(reinterpret_cast<const char*>(buffer.data()), *got);
        const std::size_t end = piece.find('\n');
        if (end != std::string_view::npos) {
            line.append(piece.substr(0, end + 1));
            break;
        }
        line.append(piece);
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
    auto connection = platform::connect_tcp_loopback(endpoint.port, kRawTestConnectLimit);
    if (!connection) {
        const std::string cause =
            is_error(connection.error(), std::errc::timed_out) ? "connection timed out" : connection.error().text;
        return std::unexpected(CliError{kRawTestConnectContext, {cause}});
    }
    const std::string sent = line + "\n";
    if (auto written = (*connection)->write_all(std::span(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size()));
        !written) {
        return std::unexpected(CliError{written.error().text, {}});
    }
    auto reply = read_reply_line(**connection, endpoint.reply_limit);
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
