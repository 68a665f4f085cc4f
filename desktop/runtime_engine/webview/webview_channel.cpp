#include "desktop/runtime_engine/webview/webview_channel.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace vokta::runtime_engine::webview {

namespace detail {

struct ChannelCore {
    std::mutex mutex;  // a leaf lock
    std::condition_variable arrived;
    std::deque<WebViewEngineMessage> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace detail

namespace {

void add_sender(const std::shared_ptr<detail::ChannelCore>& core) {
    if (core) {
        const std::scoped_lock lock(core->mutex);
        ++core->senders;
    }
}

}  // namespace

WebViewSender::WebViewSender(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) { add_sender(core_); }

WebViewSender::WebViewSender(const WebViewSender& other) : core_(other.core_) { add_sender(core_); }

WebViewSender& WebViewSender::operator=(const WebViewSender& other) {
    if (this != &other) {
        release();
        core_ = other.core_;
        add_sender(core_);
    }
    return *this;
}

WebViewSender& WebViewSender::operator=(WebViewSender&& other) noexcept {
    if (this != &other) {
        release();
        core_ = std::move(other.core_);
    }
    return *this;
}

WebViewSender::~WebViewSender() { release(); }

void WebViewSender::release() {
    if (!core_) {
        return;
    }
    bool last = false;
    {
        const std::scoped_lock lock(core_->mutex);
        last = --core_->senders == 0;
    }
    if (last) {
        core_->arrived.notify_all();
    }
    core_.reset();
}

bool WebViewSender::send(WebViewEngineMessage message) const {
    if (!core_) {
        return false;
    }
    {
        const std::scoped_lock lock(core_->mutex);
        if (!core_->receiver_alive) {
            return false;
        }
        core_->queue.push_back(std::move(message));
    }
    core_->arrived.notify_one();
    return true;
}

WebViewReceiver::WebViewReceiver(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}

WebViewReceiver::~WebViewReceiver() {
    std::deque<WebViewEngineMessage> dropped;
    const std::scoped_lock lock(core_->mutex);
    core_->receiver_alive = false;
    dropped.swap(core_->queue);
}

Received WebViewReceiver::receive(std::chrono::nanoseconds wait) {
    std::unique_lock lock(core_->mutex);
    const auto ready = [this] { return !core_->queue.empty() || core_->senders == 0; };
    if (!core_->arrived.wait_for(lock, wait, ready)) {
        return Received{ReceiveStatus::timed_out, std::nullopt};
    }
    if (core_->queue.empty()) {
        return Received{ReceiveStatus::disconnected, std::nullopt};
    }
    Received received{ReceiveStatus::message, std::move(core_->queue.front())};
    core_->queue.pop_front();
    return received;
}

std::size_t WebViewReceiver::queued() const {
    const std::scoped_lock lock(core_->mutex);
    return core_->queue.size();
}

WebViewChannel make_webview_channel() {
    auto core = std::make_shared<detail::ChannelCore>();
    WebViewChannel channel{WebViewSender(core), nullptr};
    channel.receiver = std::make_unique<WebViewReceiver>(std::move(core));
    return channel;
}

}  // namespace vokta::runtime_engine::webview
