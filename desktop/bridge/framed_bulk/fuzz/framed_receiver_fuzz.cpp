// Feeds arbitrary bytes to the framed receiver in reads of varying size and checks that read
// boundaries change nothing: the messages handed out are those of the whole input taken at once,
// in the same order, and every call either hands out a message or settles.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "desktop/bridge/framed_bulk/framed_receiver.hpp"

namespace {

using namespace vokta::app_link;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "framed receiver fuzz: %s\n", what);
        std::abort();
    }
}

class StillClock final : public vokta::platform::MonotonicClock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override { return {}; }
};

class Reads final : public vokta::serial_link::AppLinkTransport {
public:
    std::deque<std::vector<std::uint8_t>> pending;
    std::expected<void, vokta::serial_link::AppLinkError> write(std::span<const std::uint8_t>) override { return {}; }
    std::expected<void, vokta::serial_link::AppLinkError> write_cursor(std::span<const std::uint8_t>, std::uint8_t,
                                                                       std::uint64_t) override {
        return {};
    }
    std::expected<std::vector<std::uint8_t>, vokta::serial_link::AppLinkError> recv(std::chrono::nanoseconds) override {
        if (pending.empty()) return std::vector<std::uint8_t>{};
        auto bytes = std::move(pending.front());
        pending.pop_front();
        return bytes;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const StillClock clock;
    auto shared = std::make_shared<vokta::framed_bulk::SenderShared>();

    std::vector<AppLinkMessage> whole;
    {
        vokta::framed_bulk::FramedReceiver receiver(std::make_shared<Reads>(), nullptr, clock);
        receiver.take_bytes({data, size});
        auto reads = std::make_shared<Reads>();
        vokta::framed_bulk::FramedReceiver drained(reads, nullptr, clock);
        drained.take_bytes({data, size});
        for (;;) {
            auto next = drained.next_message(std::chrono::milliseconds(0));
            require(next.has_value(), "an error from a transport that has none");
            if (!*next) break;
            whole.push_back(std::move(**next));
        }
        require(receiver.queued() == whole.size(), "queued messages that are not handed out");
    }

    auto reads = std::make_shared<Reads>();
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
    for (std::size_t at = 0; at < size; at += piece) {
        reads->pending.emplace_back(data + at, data + std::min(size, at + piece));
    }
    const std::size_t read_count = reads->pending.size();
    vokta::framed_bulk::FramedReceiver receiver(reads, shared, clock);
    std::vector<AppLinkMessage> split;
    for (std::size_t calls = 0; calls <= read_count + whole.size(); ++calls) {
        auto next = receiver.next_message(std::chrono::milliseconds(0));
        require(next.has_value(), "an error from a transport that has none");
        if (*next) split.push_back(std::move(**next));
    }
    require(reads->pending.empty(), "reads left over");
    require(split == whole, "read boundaries changed the messages");
    require(size == 0 || !shared->stalled.load(), "received bytes left the sender stalled");
    return 0;
}
