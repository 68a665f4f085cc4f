#include "platform/window_shell/page_message.hpp"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/base64.hpp"

namespace vokta::platform::window_shell {

namespace {

// The bridge script writes the id first; reading it needs no parse of the rest.
std::optional<std::uint64_t> leading_id(std::string_view text) {
    constexpr std::string_view prefix = R"({"id":)";
    if (!text.starts_with(prefix)) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc{} || end == text.data() || end == text.data() + text.size() || *end != ',') {
        return std::nullopt;
    }
    return id;
}

}  // namespace

std::expected<PageMessage, PageMessageFault> read_page_message(std::string_view text) {
    if (text.size() > kMaxPageMessageBytes) {
        return std::unexpected(PageMessageFault{true, leading_id(text),
                                                fmt::format("message of {} bytes is over the {}-byte limit",
                                                            text.size(), kMaxPageMessageBytes)});
    }
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object() || !parsed->contains("id") || !(*parsed)["id"].is_number_unsigned() ||
        !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
        return std::unexpected(PageMessageFault{false, std::nullopt, "malformed page message"});
    }
    PageMessage message;
    message.id = (*parsed)["id"].get<std::uint64_t>();
    message.name = (*parsed)["cmd"].get<std::string>();
    if (parsed->contains("bytes")) {
        const auto& encoded = (*parsed)["bytes"];
        auto bytes = encoded.is_string() ? common::base64_decode(encoded.get<std::string>()) : std::nullopt;
        message.payload = bytes ? BytesPayload(bytes->begin(), bytes->end()) : BytesPayload{};
    } else if (parsed->contains("payload")) {
        message.payload = std::move((*parsed)["payload"]);
    }
    return message;
}

}  // namespace vokta::platform::window_shell
