#pragma once
// The web-view engine's message channel: unbounded, first in first out, any number of senders and
// one receiver owned by the engine thread. A send never waits; it fails once the receiver is gone.
// The receiver's wait returns at the first message or at its time-out, and reports a channel
// whose every sender is gone.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "desktop/runtime_engine/webview/webview_message.hpp"

namespace vokta::runtime_engine::webview {

enum class ReceiveStatus : std::uint8_t { message, timed_out, disconnected };

struct Received {
    ReceiveStatus status = ReceiveStatus::timed_out;
    std::optional<WebViewEngineMessage> message;  // set exactly with ReceiveStatus::message
};

// What the engine loop receives from; tests put a scripted inbox on a fake clock in its place.
class WebViewInbox {
public:
    virtual ~WebViewInbox() = default;
    virtual Received receive(std::chrono::nanoseconds wait) = 0;
};

namespace detail {
struct ChannelCore;
}

class WebViewSender {
public:
    WebViewSender() = default;
    explicit WebViewSender(std::shared_ptr<detail::ChannelCore> core);
    WebViewSender(const WebViewSender& other);
    WebViewSender& operator=(const WebViewSender& other);
    WebViewSender(WebViewSender&& other) noexcept = default;
    WebViewSender& operator=(WebViewSender&& other) noexcept;
    ~WebViewSender();

    // False when the receiver is gone (or for a sender of no channel); the message is dropped.
    bool send(WebViewEngineMessage message) const;

private:
    void release();
    std::shared_ptr<detail::ChannelCore> core_;
};

class WebViewReceiver final : public WebViewInbox {
public:
    explicit WebViewReceiver(std::shared_ptr<detail::ChannelCore> core);
    ~WebViewReceiver() override;
    WebViewReceiver(const WebViewReceiver&) = delete;
    WebViewReceiver& operator=(const WebViewReceiver&) = delete;

    // Messages already queued are handed out before a disconnection is reported.
    Received receive(std::chrono::nanoseconds wait) override;
    // Messages waiting, for tests and diagnostics.
    [[nodiscard]] std::size_t queued() const;

private:
    std::shared_ptr<detail::ChannelCore> core_;
};

struct WebViewChannel {
    WebViewSender sender;
    std::unique_ptr<WebViewReceiver> receiver;
};

WebViewChannel make_webview_channel();

}  // namespace vokta::runtime_engine::webview
