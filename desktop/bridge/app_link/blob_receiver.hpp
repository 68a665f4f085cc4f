#pragma once
// The receiving end of a blob transfer from the phone (a screenshot, say): begin, numbered
// chunks, end, checked against the announced size and SHA-256. The receiver acknowledges every
// window of chunks and re-acknowledges a gap or a repeat so that the peer resends from there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/app_link_message.hpp"

namespace vokta::app_link {

inline constexpr std::uint32_t blob_ack_window = 16;

inline constexpr std::string_view blob_too_large = "blob_too_large";
inline constexpr std::string_view blob_overrun = "blob_overrun";
inline constexpr std::string_view blob_truncated = "blob_truncated";
inline constexpr std::string_view blob_checksum_mismatch = "blob_checksum_mismatch";

namespace blob_outcome {
struct Reply {
    message::BlobAck ack;  // to send back to the peer
    friend bool operator==(const Reply&, const Reply&) = default;
};
struct Ignored {
    friend bool operator==(const Ignored&, const Ignored&) = default;
};
struct Progress {
    std::uint32_t received = 0;
    std::uint32_t total = 0;
    friend bool operator==(const Progress&, const Progress&) = default;
};
struct Complete {
    std::string name;
    std::vector<std::uint8_t> data;
    friend bool operator==(const Complete&, const Complete&) = default;
};
struct Failed {
    std::string_view code;
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace blob_outcome

using BlobOutcome = std::variant<blob_outcome::Reply, blob_outcome::Ignored, blob_outcome::Progress,
                                 blob_outcome::Complete, blob_outcome::Failed>;

// One per receive direction; idle or receiving one transfer.
class BlobReceiver {
public:
    explicit BlobReceiver(std::uint32_t ack_window = blob_ack_window);

    // Feeds one received message; only the blob records take part, anything else is Ignored.
    // A transfer announcing 0 bytes or more than `size_cap` is refused.
    BlobOutcome handle(const AppLinkMessage& record, SteadyTime now, std::size_t size_cap);

    bool receiving() const { return transfer_.has_value(); }
    // When the running transfer last accepted a record, so that its owner can give up on a
    // stalled one.
    std::optional<SteadyTime> last_activity() const;
    void abandon() { transfer_.reset(); }

private:
    struct Transfer {
        std::uint32_t id = 0;
        std::string name;
        std::uint32_t size = 0;
        BlobDigest digest{};
        std::vector<std::uint8_t> data;
        std::uint32_t chunks = 0;
        std::uint32_t since_ack = 0;
        SteadyTime last_activity;
    };

    BlobOutcome on_begin(const message::BlobBegin& begin, SteadyTime now, std::size_t size_cap);
    BlobOutcome on_chunk(const message::BlobChunk& chunk, SteadyTime now);
    BlobOutcome on_end(const message::BlobEnd& end);

    std::uint32_t ack_window_;
    std::optional<Transfer> transfer_;
};

}  // namespace vokta::app_link
