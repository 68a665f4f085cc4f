#include "desktop/bridge/app_link/blob_receiver.hpp"

#include <openssl/evp.h>

namespace vokta::app_link {

namespace {

bool digest_matches(const std::vector<std::uint8_t>& data, const BlobDigest& expected) {
    BlobDigest actual{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), actual.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != actual.size()) {
        return false;
    }
    return actual == expected;
}

}  // namespace

BlobReceiver::BlobReceiver(std::uint32_t ack_window) : ack_window_(ack_window) {}

std::optional<SteadyTime> BlobReceiver::last_activity() const {
    if (!transfer_) return std::nullopt;
    return transfer_->last_activity;
}

BlobOutcome BlobReceiver::handle(const AppLinkMessage& record, SteadyTime now, std::size_t size_cap) {
    if (const auto* begin_record = std::get_if<message::BlobBegin>(&record)) {
        return on_begin(*begin_record, now, size_cap);
    }
    if (const auto* chunk_record = std::get_if<message::BlobChunk>(&record)) {
        return on_chunk(*chunk_record, now);
    }
    if (const auto* end_record = std::get_if<message::BlobEnd>(&record)) {
        return on_end(*end_record);
    }
    return blob_outcome::Ignored{};
}

BlobOutcome BlobReceiver::on_begin(const message::BlobBegin& begin, SteadyTime now, std::size_t size_cap) {
    if (begin.size == 0 || begin.size > size_cap) {
        transfer_.reset();
        return blob_outcome::Failed{blob_too_large};
    }
    transfer_ = Transfer{begin.id, begin.name, begin.size, begin.digest, {}, 0, 0, now};
    transfer_->data.reserve(begin.size);
    return blob_outcome::Reply{{begin.id, 0}};
}

BlobOutcome BlobReceiver::on_chunk(const message::BlobChunk& chunk, SteadyTime now) {
    if (!transfer_ || transfer_->id != chunk.id) {
        return blob_outcome::Ignored{};
    }
    Transfer& t = *transfer_;
    if (chunk.index != t.chunks) {
        return blob_outcome::Reply{{t.id, t.chunks}};
    }
    if (t.data.size() + chunk.bytes.size() > t.size) {
        transfer_.reset();
        return blob_outcome::Failed{blob_overrun};
    }
    t.data.insert(t.data.end(), chunk.bytes.begin(), chunk.bytes.end());
    ++t.chunks;
    ++t.since_ack;
    t.last_activity = now;
    const auto received = static_cast<std::uint32_t>(t.data.size());
    if (received == t.size || t.since_ack >= ack_window_) {
        t.since_ack = 0;
        return blob_outcome::Reply{{t.id, t.chunks}};
    }
    return blob_outcome::Progress{received, t.size};
}

BlobOutcome BlobReceiver::on_end(const message::BlobEnd& end) {
    if (!transfer_ || transfer_->id != end.id) {
        return blob_outcome::Ignored{};
    }
    Transfer t = std::move(*transfer_);
    transfer_.reset();
    if (t.data.size() != t.size) {
        return blob_outcome::Failed{blob_truncated};
    }
    if (!digest_matches(t.data, t.digest)) {
        return blob_outcome::Failed{blob_checksum_mismatch};
    }
    return blob_outcome::Complete{std::move(t.name), std::move(t.data)};
}

}  // namespace vokta::app_link
