#pragma once
// The LAN server's shared state: the upload and iOS-check tokens with their expiry instants and
// the port the listener is bound to. One mutex, held for one table or port access only; expired
// tokens go at each look-up and each insertion of their kind.
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/random.hpp"

namespace vokta::lan_upload {

using Instant = std::chrono::steady_clock::time_point;

enum class TokenKind { upload, ios_check };

inline constexpr std::chrono::seconds kUploadTokenLife{900};
inline constexpr std::chrono::seconds kIosCheckTokenLife{7200};

// 32 lower-case hex digits of a random version-4 UUID; the random source's error text otherwise.
std::expected<std::string, std::string> new_token(platform::RandomSource& random);

class LanUploadState {
public:
    // Adds the token with its kind's life from `now`, after dropping the expired ones.
    void add_token(TokenKind kind, std::string token, Instant now);
    // Whether the token is live at `now`; the empty text never is. Every entry is compared in
    // constant time, so the answer's timing tells nothing of the tokens held.
    bool check_token(TokenKind kind, std::string_view token, Instant now);
    // An unknown or expired token changes nothing.
    void remove_token(TokenKind kind, std::string_view token);
    // Drops every token of the kind.
    void clear_tokens(TokenKind kind);
    std::size_t token_count(TokenKind kind);

    void set_port(std::uint16_t port);
    // None until the server runs.
    std::optional<std::uint16_t> port();

private:
    using Table = std::map<std::string, Instant, std::less<>>;
    Table& table(TokenKind kind) { return kind == TokenKind::upload ? upload_tokens_ : ios_check_tokens_; }
    static void prune(Table& table, Instant now);

    std::mutex mutex_;
    Table upload_tokens_;
    Table ios_check_tokens_;
    std::optional<std::uint16_t> port_;
};

// lan_network's selected candidate as the LAN server needs it.
struct LanPick {
    std::string ipv4;
    std::uint64_t generation = 0;
    std::string interface_id;
};

// The interface the LAN services advertise, chosen elsewhere.
class LanAddressSource {
public:
    virtual ~LanAddressSource() = default;
    // Scans the interfaces again; the result shows in selected().
    virtual void rescan() = 0;
    virtual std::optional<LanPick> selected() = 0;
    // The selection generation, read without the selection's lock.
    virtual std::uint64_t generation() const = 0;
};

// The phone the cursor link has paired and trusts; the LAN server reads only its secret.
class TrustedPhone {
public:
    virtual ~TrustedPhone() = default;
    // None when no phone is trusted or the trust store cannot be read.
    virtual std::optional<std::string> secret() = 0;
};

}  // namespace vokta::lan_upload
