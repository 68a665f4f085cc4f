#pragma once
// A cursor link that records what the bridge data route tells it: attached and detached
// generations, messages, idle ticks (with the name of the thread that ran them) and link-down
// calls. A test may add an effect to the reader's calls, to take a lock the real one takes.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/bridge/framed_bulk/usb_link_hooks.hpp"
#include "platform/thread_name.hpp"

namespace vokta::framed_bulk::testing {

class RecordingUsbLink final : public UsbLinkHooks {
public:
    struct Message {
        std::uint64_t generation = 0;
        app_link::AppLinkMessage message;
    };

    void attach_usb_link(std::uint64_t generation, std::shared_ptr<FramedSender> sender) override {
        const std::scoped_lock lock(mutex_);
        attached_.push_back(generation);
        sender_ = std::move(sender);
    }
    void detach_usb_link(std::uint64_t generation) override {
        const std::scoped_lock lock(mutex_);
        detached_.push_back(generation);
    }
    void on_usb_message(std::uint64_t generation, const std::shared_ptr<FramedSender>&, app_link::BlobReceiver&,
                        const app_link::AppLinkMessage& message) override {
        const std::scoped_lock lock(mutex_);
        messages_.push_back({generation, message});
    }
    void on_usb_idle_tick(std::uint64_t generation, const std::shared_ptr<FramedSender>&,
                          app_link::BlobReceiver&) override {
        run_effect();
        const std::scoped_lock lock(mutex_);
        ++idle_ticks_;
        last_tick_generation_ = generation;
        tick_thread_ = platform::current_thread_name();
    }
    void on_usb_link_down(std::uint64_t generation) override {
        run_effect();
        const std::scoped_lock lock(mutex_);
        link_down_.push_back(generation);
    }

    // Run by the reader in every idle tick and in its link-down call.
    void on_reader_call(std::function<void()> effect) {
        const std::scoped_lock lock(mutex_);
        effect_ = std::move(effect);
    }

    std::vector<std::uint64_t> attached() const { return locked(attached_); }
    std::vector<std::uint64_t> detached() const { return locked(detached_); }
    std::vector<std::uint64_t> link_down() const { return locked(link_down_); }
    std::vector<Message> messages() const { return locked(messages_); }
    std::uint64_t idle_ticks() const { return locked(idle_ticks_); }
    std::uint64_t last_tick_generation() const { return locked(last_tick_generation_); }
    std::string tick_thread() const { return locked(tick_thread_); }
    std::shared_ptr<FramedSender> sender() const { return locked(sender_); }

private:
    template <class T>
    T locked(const T& value) const {
        const std::scoped_lock lock(mutex_);
        return value;
    }
    void run_effect() {
        std::function<void()> effect;
        {
            const std::scoped_lock lock(mutex_);
            effect = effect_;
        }
        if (effect) effect();
    }

    mutable std::mutex mutex_;
    std::vector<std::uint64_t> attached_;
    std::vector<std::uint64_t> detached_;
    std::vector<std::uint64_t> link_down_;
    std::vector<Message> messages_;
    std::uint64_t idle_ticks_ = 0;
    std::uint64_t last_tick_generation_ = 0;
    std::string tick_thread_;
    std::shared_ptr<FramedSender> sender_;
    std::function<void()> effect_;
};

}  // namespace vokta::framed_bulk::testing
