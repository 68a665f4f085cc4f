#include "testing/phone_app/bridge_carrier.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "platform/clock.hpp"
#include "platform/thread_name.hpp"

namespace vokta::testing::phone_app {
namespace {

using bridge_firmware::AppLinkFrame;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kText = 1;
constexpr std::uint8_t kCursor = 2;
constexpr std::uint8_t kBlobBegin = 16;
constexpr std::uint8_t kBlobChunk = 17;
constexpr std::uint8_t kBlobEnd = 18;
constexpr std::uint8_t kBlobAck = 19;
constexpr std::size_t kChunkText = 243;  // a 247-byte frame less the chunk header
constexpr std::size_t kBlobPiece = 200;
// The phone sends this many chunks, then waits for the desktop's acknowledgement before the next.
constexpr std::uint32_t kBlobAckWindow = 16;
constexpr std::chrono::seconds kBlobAckWait{5};
constexpr auto kPoll = std::chrono::milliseconds(2);

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(value >> 8U));
}

void put_u32(Bytes& out, std::uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint16_t u16_at(const Bytes& in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8U));
}

std::uint32_t u32_at(const Bytes& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | (static_cast<std::uint32_t>(in[at + 1]) << 8U) |
           (static_cast<std::uint32_t>(in[at + 2]) << 16U) | (static_cast<std::uint32_t>(in[at + 3]) << 24U);
}

constexpr std::uint8_t kFirstChunk = 0x01;
constexpr std::uint8_t kLastChunk = 0x02;

// The chunk frames of one text: [id][index][bytes], the first and the last chunk flagged.
std::vector<AppLinkFrame> text_frames(std::uint16_t id, std::string_view text) {
    std::vector<AppLinkFrame> frames;
    std::uint16_t index = 0;
    std::size_t at = 0;
    do {
        const std::size_t take = std::min(kChunkText, text.size() - at);
        Bytes payload;
        put_u16(payload, id);
        put_u16(payload, index);
        payload.insert(payload.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                       text.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
        std::uint8_t flags = index == 0 ? kFirstChunk : 0;
        if (at >= text.size()) flags |= kLastChunk;
        frames.push_back(AppLinkFrame{kText, flags, std::move(payload)});
        ++index;
    } while (at < text.size());
    return frames;
}

std::array<std::uint8_t, 32> sha256(const Bytes& data) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

}  // namespace

BridgeCarrier::BridgeCarrier(bridge_firmware::BridgeFirmware& board, PhoneProfile profile)
    : board_(board), logic_(platform::system_monotonic_clock(), std::move(profile)) {
    thread_ = std::thread([this] { run(); });
}

BridgeCarrier::~BridgeCarrier() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BridgeCarrier::send_text(std::string_view text) {
    std::uint16_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        id = text_ids_++;
    }
    for (auto& frame : text_frames(id, text)) (void)board_.send_frame(frame);
}

void BridgeCarrier::hello(const Hello& hello) {
    std::string text;
    {
        const std::lock_guard lock(mutex_);
        text = logic_.hello(hello);
    }
    send_text(text);
}

void BridgeCarrier::ping() {
    std::string text;
    {
        const std::lock_guard lock(mutex_);
        text = logic_.ping();
    }
    send_text(text);
}

void BridgeCarrier::send_blob(std::uint32_t id, const Bytes& bytes, std::string_view content_type, BlobSend how) {
    auto digest = sha256(bytes);
    if (how == BlobSend::WrongDigest) digest[0] ^= 0x01U;
    std::uint32_t announced = static_cast<std::uint32_t>(bytes.size());
    if (how == BlobSend::Overrun) announced /= 2;
    Bytes begin;
    put_u32(begin, id);
    put_u32(begin, announced);
    begin.insert(begin.end(), digest.begin(), digest.end());
    begin.push_back(static_cast<std::uint8_t>(content_type.size()));
    begin.insert(begin.end(), content_type.begin(), content_type.end());
    (void)board_.send_frame(AppLinkFrame{kBlobBegin, 0, std::move(begin)});
    std::size_t end_at = bytes.size();
    if (how == BlobSend::Truncated || how == BlobSend::StoppedHalfway) end_at = bytes.size() / 2;
    std::uint32_t index = 0;
    for (std::size_t at = 0; at < end_at; at += kBlobPiece) {
        Bytes chunk;
        put_u32(chunk, id);
        put_u32(chunk, index++);
        const std::size_t to = std::min(end_at, at + kBlobPiece);
        chunk.insert(chunk.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
        (void)board_.send_frame(AppLinkFrame{kBlobChunk, 0, std::move(chunk)});
        // An overrun transfer is refused before its first window fills, so no acknowledgement comes.
        if (how != BlobSend::Overrun && index % kBlobAckWindow == 0 && to < end_at) {
            std::unique_lock lock(mutex_);
            (void)changed_.wait_for(lock, kBlobAckWait, [&] {
                return std::find(acks_.begin(), acks_.end(), std::pair{id, index}) != acks_.end();
            });
        }
    }
    if (how == BlobSend::StoppedHalfway) return;
    Bytes end;
    put_u32(end, id);
    (void)board_.send_frame(AppLinkFrame{kBlobEnd, 0, std::move(end)});
}

std::vector<Stamped<CursorPacket>> BridgeCarrier::cursor_packets() const {
    const std::lock_guard lock(mutex_);
    return cursor_packets_;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> BridgeCarrier::blob_acks() const {
    const std::lock_guard lock(mutex_);
    return acks_;
}

bool BridgeCarrier::wait_for_text(std::chrono::milliseconds timeout,
                                  const std::function<bool(std::string_view)>& match) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return std::any_of(texts_.begin(), texts_.end(), [&](const std::string& text) { return match(text); });
    });
}

void BridgeCarrier::run() {
    (void)platform::set_current_thread_name("phone-app-bridge");
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, kPoll, [&] { return stopping_; })) return;
        }
        const auto frames = board_.app_link_frames();
        const Instant now = platform::system_monotonic_clock().now();
        {
            const std::lock_guard lock(mutex_);
            for (; frames_seen_ < frames.size(); ++frames_seen_) {
                if (frames[frames_seen_].frame) take(*frames[frames_seen_].frame, now);
            }
        }
        changed_.notify_all();
    }
}

void BridgeCarrier::take(const AppLinkFrame& frame, Instant at) {
    const Bytes& p = frame.payload;
    if (frame.type == kCursor && p.size() == 8) {
        if (auto packet = parse_cursor_packet(std::string_view(reinterpret_cast<const char*>(p.data()), p.size()))) {
            cursor_packets_.push_back(Stamped<CursorPacket>{at, 0, *packet});
        }
        return;
    }
    if (frame.type == kBlobAck && p.size() >= 8) {
        acks_.emplace_back(u32_at(p, 0), u32_at(p, 4));
        return;
    }
    if (frame.type != kText || p.size() < 4) return;
    const std::uint16_t id = u16_at(p, 0);
    const std::uint16_t index = u16_at(p, 2);
    if ((frame.flags & kFirstChunk) != 0) {
        partial_id_ = id;
        partial_.clear();
        next_index_ = 0;
    }
    if (partial_id_ != id || index != next_index_) {
        partial_id_.reset();
        return;
    }
    partial_.append(reinterpret_cast<const char*>(p.data()) + 4, p.size() - 4);
    ++next_index_;
    if ((frame.flags & kLastChunk) == 0) return;
    partial_id_.reset();
    texts_.push_back(partial_);
    // The board takes frames from any thread; the answers go up at once, in order.
    for (const std::string& reply : logic_.receive(partial_)) {
        for (auto& up : text_frames(text_ids_++, reply)) (void)board_.send_frame(up);
    }
}

}  // namespace vokta::testing::phone_app
