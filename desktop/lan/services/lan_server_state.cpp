#include "desktop/lan/services/lan_server_state.hpp"

#include <array>

#include "common/hex.hpp"
#include "common/uuid.hpp"
#include "desktop/lan/services/lan_server_http.hpp"

namespace vokta::lan_upload {

std::expected<std::string, std::string> new_token(platform::RandomSource& random) {
    common::UuidBytes bytes{};
    if (auto filled = random.fill(bytes); !filled) {
        return std::unexpected(filled.error().text);
    }
    return common::hex_encode(std::span<const std::uint8_t>(common::as_uuid_v4(bytes)));
}

void LanUploadState::prune(Table& table, Instant now) {
    std::erase_if(table, [now](const auto& entry) { return entry.second <= now; });
}

void LanUploadState::add_token(TokenKind kind, std::string token, Instant now) {
    const auto life = kind == TokenKind::upload ? kUploadTokenLife : kIosCheckTokenLife;
    const std::scoped_lock lock(mutex_);
    prune(table(kind), now);
    table(kind).insert_or_assign(std::move(token), now + life);
}

bool LanUploadState::check_token(TokenKind kind, std::string_view token, Instant now) {
    if (token.empty()) {
        return false;
    }
    const std::scoped_lock lock(mutex_);
    prune(table(kind), now);
    bool found = false;
    for (const auto& entry : table(kind)) {
        found = same_secret(entry.first, token) || found;
    }
    return found;
}

void LanUploadState::remove_token(TokenKind kind, std::string_view token) {
    const std::scoped_lock lock(mutex_);
    if (const auto at = table(kind).find(token); at != table(kind).end()) {
        table(kind).erase(at);
    }
}

void LanUploadState::clear_tokens(TokenKind kind) {
    const std::scoped_lock lock(mutex_);
    table(kind).clear();
}

std::size_t LanUploadState::token_count(TokenKind kind) {
    const std::scoped_lock lock(mutex_);
    return table(kind).size();
}

void LanUploadState::set_port(std::uint16_t port) {
    const std::scoped_lock lock(mutex_);
    port_ = port;
}

std::optional<std::uint16_t> LanUploadState::port() {
    const std::scoped_lock lock(mutex_);
    return port_;
}

}  // namespace vokta::lan_upload
