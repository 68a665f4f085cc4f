#include "testing/emulated_phone/emulated_phone.hpp"

#include <sys/ioctl.h>

#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "testing/emulated_phone/emulated_bus.hpp"
#include "testing/emulated_phone/phone_descriptors.hpp"
#include "testing/emulated_phone/task_thread.hpp"

namespace vokta::testing::emulated_phone {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kAccessoryVendor = 0x18D1;
constexpr std::uint16_t kAccessoryProduct = 0x2D01;
constexpr std::chrono::milliseconds kDepartureDelay{10};

}  // namespace

struct PendingUrb {
    UMockdevIoctlData* urb;  // one reference held
    Clock::time_point ready_at;
};

// One appearance of the phone on the bus: a device node with its own handler. A file opened
// before the device left keeps reaching this handler, which then answers ENODEV.
struct Instance {
    std::shared_ptr<EmulatedPhone::State> phone;
    std::string platform_id;
    std::string syspath;
    bool accessory = false;
    bool gone = false;  // guarded by the phone's mutex
    std::map<UMockdevIoctlClient*, std::deque<PendingUrb>> pending;  // guarded likewise
};

using HidSink = std::function<void(std::span<const std::uint8_t>)>;

struct EmulatedPhone::State {
    explicit State(PhoneBehaviour b) : behaviour(std::move(b)) {}

    const PhoneBehaviour behaviour;
    std::uint8_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    PhoneMode mode = PhoneMode::Away;
    bool unplugged = false;  // no more arrivals
    std::shared_ptr<Instance> current;
    std::vector<SeenTransfer> seen;
    std::map<std::uint16_t, std::vector<std::uint8_t>> strings;
    std::map<std::uint16_t, AccessoryHidDevice> hid;
    std::map<std::uint16_t, std::shared_ptr<const HidSink>> hid_sinks;
};

namespace {

using State = EmulatedPhone::State;

struct Answer {
    int status = 0;  // 0 or -EPIPE (a stall)
    std::vector<std::uint8_t> in;
    std::chrono::milliseconds delay{0};
    bool start_accessory = false;
    std::shared_ptr<const HidSink> sink;  // takes `event` once the phone's mutex is released
    std::vector<std::uint8_t> event;
};

std::vector<std::uint8_t> string_descriptor(const std::string& text) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// What the phone answers to one control transfer; called with the phone's mutex held.
Answer answer(State& phone, const Instance& instance, const SeenTransfer& setup) {
    Answer out;
    const PhoneBehaviour& b = phone.behaviour;
    const std::uint8_t kind = setup.request_type & 0x60;
    if (kind == 0x00 && setup.request == 6 && (setup.value >> 8) == 3) {
        const std::uint8_t index = setup.value & 0xFF;
        if (index == 0) {
            out.in = {4, 3, 0x09, 0x04};
        } else if (index == 1) {
            out.in = string_descriptor(b.manufacturer);
        } else if (index == 2) {
            out.in = string_descriptor(b.product);
        } else if (index == 3 && b.serial) {
            out.in = string_descriptor(*b.serial);
        } else {
            out.status = -EPIPE;
        }
        if (out.in.size() > setup.length) out.in.resize(setup.length);
        return out;
    }
    if (kind != 0x40) {
        out.status = -EPIPE;
        return out;
    }
    out.delay = b.response_delay;
    if (b.refuse) {
        out.status = -EPIPE;
        return out;
    }
    switch (setup.request) {
        case 51: {
            const std::uint16_t protocol = instance.accessory ? 2 : b.protocol;
            out.in = {static_cast<std::uint8_t>(protocol & 0xFF), static_cast<std::uint8_t>(protocol >> 8)};
            if (out.in.size() > setup.length) out.in.resize(setup.length);
            return out;
        }
        case 52:
            if (instance.accessory || setup.index > 5) break;
            phone.strings[setup.index] = setup.data;
            return out;
        case 53:
            if (instance.accessory) break;
            out.start_accessory = true;
            return out;
        case 54: {
            if (!instance.accessory) break;
            AccessoryHidDevice& device = phone.hid[setup.value];
            device = AccessoryHidDevice{};
            device.descriptor_length = setup.index;
            device.registered = true;
            return out;
        }
        case 56: {
            const auto found = phone.hid.find(setup.value);
            if (!instance.accessory || found == phone.hid.end() || !found->second.registered) break;
            std::vector<std::uint8_t>& descriptor = found->second.descriptor;
            if (descriptor.size() < setup.index + setup.data.size()) {
                descriptor.resize(setup.index + setup.data.size());
            }
            std::copy(setup.data.begin(), setup.data.end(), descriptor.begin() + setup.index);
            return out;
        }
        case 57: {
            const auto found = phone.hid.find(setup.value);
            if (!instance.accessory || found == phone.hid.end() || !found->second.registered) break;
            found->second.events.push_back(setup.data);
            found->second.event_times.push_back(setup.arrived_at);
            if (const auto sink = phone.hid_sinks.find(setup.value); sink != phone.hid_sinks.end()) {
                out.sink = sink->second;
                out.event = setup.data;
            }
            return out;
        }
        case 55: {
            const auto found = phone.hid.find(setup.value);
            if (!instance.accessory || found == phone.hid.end()) break;
            found->second.registered = false;
            return out;
        }
        default: break;
    }
    out.status = -EPIPE;
    return out;
}

void arrive(const std::shared_ptr<State>& phone, bool accessory);
void depart(const std::shared_ptr<State>& phone, bool then_return);

void complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

void submit_urb(Instance& instance, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    GError* error = nullptr;
    UMockdevIoctlData* urb_data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
    if (urb_data == nullptr) {
        g_clear_error(&error);
        complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
        complete(client, -1, EINVAL);
        return;
    }
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urb_data, offsetof(usbdevfs_urb, buffer),
                                                            static_cast<gsize>(urb->buffer_length), &error);
    if (buffer == nullptr) {
        g_clear_error(&error);
        complete(client, -1, EFAULT);
        return;
    }
    std::uint8_t* bytes = buffer->data;
    SeenTransfer setup;
    setup.arrived_at = Clock::now();
    setup.device = instance.platform_id;
    setup.request_type = bytes[0];
    setup.request = bytes[1];
    setup.value = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    setup.index = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
    setup.length = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    const bool in = (setup.request_type & 0x80) != 0;
    const std::size_t room = static_cast<std::size_t>(urb->buffer_length) - 8;
    if (!in) setup.data.assign(bytes + 8, bytes + 8 + std::min<std::size_t>(setup.length, room));

    Answer reply;
    {
        std::lock_guard lock(instance.phone->mutex);
        if (instance.gone) {
            complete(client, -1, ENODEV);
            return;
        }
        instance.phone->seen.push_back(setup);
        reply = answer(*instance.phone, instance, setup);
        instance.phone->changed.notify_all();
    }
    if (reply.sink) (*reply.sink)(reply.event);
    const std::size_t delivered = std::min(reply.in.size(), room);
    if (delivered > 0) std::memcpy(bytes + 8, reply.in.data(), delivered);
    urb->status = reply.status;
    urb->actual_length = reply.status != 0 ? 0 : static_cast<int>(in ? delivered : setup.data.size());
    g_object_ref(urb_data);
    {
        std::lock_guard lock(instance.phone->mutex);
        instance.pending[client].push_back({urb_data, Clock::now() + reply.delay});
    }
    complete(client, 0, 0);
    if (reply.start_accessory) {
        const std::shared_ptr<State> phone = instance.phone;
        bus().tasks.post_after(kDepartureDelay + reply.delay, [phone] { depart(phone, phone->behaviour.comes_back); });
    }
}

void reap_urb(Instance& instance, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urb = nullptr;
    {
        std::lock_guard lock(instance.phone->mutex);
        auto& queue = instance.pending[client];
        const auto now = Clock::now();
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->ready_at <= now) {
                urb = it->urb;
                queue.erase(it);
                instance.phone->changed.notify_all();
                break;
            }
        }
        if (urb == nullptr) {
            complete(client, -1, instance.gone && queue.empty() ? ENODEV : EAGAIN);
            return;
        }
    }
    GError* error = nullptr;
    UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
    if (target == nullptr) {
        g_clear_error(&error);
        g_object_unref(urb);
        complete(client, -1, EFAULT);
        return;
    }
    umockdev_ioctl_data_set_ptr(target, 0, urb);
    g_object_unref(urb);
    complete(client, 0, 0);
}

void discard_urb(Instance& instance, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong address = 0;
    std::memcpy(&address, arg->data, std::min<std::size_t>(sizeof(address), static_cast<std::size_t>(arg->data_len)));
    std::lock_guard lock(instance.phone->mutex);
    const auto now = Clock::now();
    for (PendingUrb& pending : instance.pending[client]) {
        if (pending.urb->client_addr != address || pending.ready_at <= now) continue;
        auto* urb = reinterpret_cast<usbdevfs_urb*>(pending.urb->data);
        urb->status = -ENOENT;
        urb->actual_length = 0;
        pending.ready_at = now;
        complete(client, 0, 0);
        return;
    }
    complete(client, -1, EINVAL);
}

gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user_data) {
    Instance& instance = **static_cast<std::shared_ptr<Instance>*>(user_data);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    bool gone = false;
    {
        std::lock_guard lock(instance.phone->mutex);
        gone = instance.gone;
    }
    if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
        reap_urb(instance, client, arg);
    } else if (gone) {
        complete(client, -1, ENODEV);
    } else if (request == USBDEVFS_SUBMITURB) {
        submit_urb(instance, client, arg);
    } else if (request == USBDEVFS_DISCARDURB) {
        discard_urb(instance, client, arg);
    } else if (request == USBDEVFS_GET_CAPABILITIES) {
        GError* error = nullptr;
        if (UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), &error)) {
            std::memset(caps->data, 0, sizeof(std::uint32_t));
            complete(client, 0, 0);
        } else {
            g_clear_error(&error);
            complete(client, -1, EFAULT);
        }
    } else if (request == USBDEVFS_GETDRIVER) {
        complete(client, -1, ENODATA);
    } else if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE ||
               request == USBDEVFS_DISCONNECT_CLAIM || request == USBDEVFS_IOCTL || request == USBDEVFS_SETINTERFACE ||
               request == USBDEVFS_CLEAR_HALT || request == USBDEVFS_RESET) {
        complete(client, 0, 0);
    } else {
        complete(client, -1, ENOTTY);
    }
    return TRUE;
}

void on_client_vanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user_data) {
    Instance& instance = **static_cast<std::shared_ptr<Instance>*>(user_data);
    std::deque<PendingUrb> dropped;
    {
        std::lock_guard lock(instance.phone->mutex);
        const auto found = instance.pending.find(client);
        if (found == instance.pending.end()) return;
        dropped = std::move(found->second);
        instance.pending.erase(found);
    }
    for (const PendingUrb& pending : dropped) g_object_unref(pending.urb);
}

void release_instance(gpointer user_data, GClosure*) { delete static_cast<std::shared_ptr<Instance>*>(user_data); }

std::string device_record(const State& phone, const Instance& instance, int address, bool accessory) {
    const PhoneBehaviour& b = phone.behaviour;
    const std::uint16_t vid = accessory ? kAccessoryVendor : b.vid;
    const std::uint16_t pid = accessory ? kAccessoryProduct : b.pid;
    return usb_device_record({instance.syspath, address, vid, pid, b.bcd_device, b.manufacturer, b.product, b.serial,
                              accessory ? accessory_descriptors(b.bcd_device, b.serial.has_value())
                                        : phone_descriptors(vid, pid, b.bcd_device, b.serial.has_value())});
}

// Puts a new appearance of the phone on the bus; runs on the caller's or the bus thread.
void arrive(const std::shared_ptr<State>& phone, bool accessory) {
    auto instance = std::make_shared<Instance>();
    instance->phone = phone;
    instance->accessory = accessory;
    Bus& b = bus();
    std::lock_guard lock(b.mutex);
    const int address = b.next_address++;
    instance->platform_id = fmt::format("bus-{:03}/addr-{:03}/port-{}", kBus, address, phone->port);
    instance->syspath = fmt::format("/sys/devices/pci0000:00/0000:00:14.0/usb{}/{}-{}", kBus, kBus, phone->port);

    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect_data(handler, "handle-ioctl", G_CALLBACK(on_ioctl), new std::shared_ptr<Instance>(instance),
                          release_instance, GConnectFlags{});
    g_signal_connect_data(handler, "client-vanished", G_CALLBACK(on_client_vanished),
                          new std::shared_ptr<Instance>(instance), release_instance, GConnectFlags{});
    GError* error = nullptr;
    const std::string devnode = fmt::format("/dev/bus/usb/{:03}/{:03}", kBus, address);
    if (!umockdev_testbed_attach_ioctl(b.testbed, devnode.c_str(), handler, &error)) {
        const std::string message = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        g_object_unref(handler);
        throw std::runtime_error("attaching the phone's ioctl handler failed: " + message);
    }
    g_object_unref(handler);
    {
        std::lock_guard state_lock(phone->mutex);
        if (phone->unplugged) return;
        phone->current = instance;
    }
    const std::string record = device_record(*phone, *instance, address, accessory);
    if (!umockdev_testbed_add_from_string(b.testbed, record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("adding the phone to the test bed failed: " + message);
    }
    std::lock_guard state_lock(phone->mutex);
    phone->mode = accessory ? PhoneMode::Accessory : PhoneMode::Phone;
    phone->changed.notify_all();
}

void depart(const std::shared_ptr<State>& phone, bool then_return) {
    Bus& b = bus();
    std::lock_guard bus_lock(b.mutex);
    std::shared_ptr<Instance> instance;
    {
        std::lock_guard lock(phone->mutex);
        instance = std::exchange(phone->current, nullptr);
        if (!instance) return;
        instance->gone = true;
    }
    // The remove uevent first: libusb drops the device on it, not on the files vanishing.
    umockdev_testbed_uevent(b.testbed, instance->syspath.c_str(), "remove");
    umockdev_testbed_remove_device(b.testbed, instance->syspath.c_str());
    {
        std::lock_guard lock(phone->mutex);
        phone->mode = PhoneMode::Away;
        phone->changed.notify_all();
    }
    if (then_return) {
        b.tasks.post_after(phone->behaviour.reenumeration_delay, [phone] { arrive(phone, true); });
    }
}

}  // namespace

EmulatedPhone::EmulatedPhone(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<EmulatedPhone> EmulatedPhone::plug_in(PhoneBehaviour behaviour) {
    auto state = std::make_shared<State>(std::move(behaviour));
    {
        Bus& b = bus();
        std::lock_guard lock(b.mutex);
        state->port = b.next_port++;
    }
    arrive(state, false);
    return std::unique_ptr<EmulatedPhone>(new EmulatedPhone(std::move(state)));
}

EmulatedPhone::~EmulatedPhone() { vanish(); }

std::string EmulatedPhone::platform_id() const {
    std::lock_guard lock(state_->mutex);
    return state_->current ? state_->current->platform_id : std::string();
}

PhoneMode EmulatedPhone::mode() const {
    std::lock_guard lock(state_->mutex);
    return state_->mode;
}

std::vector<SeenTransfer> EmulatedPhone::transfers() const {
    std::lock_guard lock(state_->mutex);
    return state_->seen;
}

std::vector<SeenTransfer> EmulatedPhone::accessory_transfers() const {
    std::vector<SeenTransfer> out;
    for (SeenTransfer& seen : transfers()) {
        if ((seen.request_type & 0x60) == 0x40) out.push_back(std::move(seen));
    }
    return out;
}

std::map<std::uint16_t, std::vector<std::uint8_t>> EmulatedPhone::accessory_strings() const {
    std::lock_guard lock(state_->mutex);
    return state_->strings;
}

std::map<std::uint16_t, AccessoryHidDevice> EmulatedPhone::hid_devices() const {
    std::lock_guard lock(state_->mutex);
    return state_->hid;
}

std::vector<HidEvent> EmulatedPhone::hid_events(std::uint16_t id, std::size_t from) const {
    std::lock_guard lock(state_->mutex);
    std::vector<HidEvent> out;
    const auto found = state_->hid.find(id);
    if (found == state_->hid.end()) return out;
    const AccessoryHidDevice& device = found->second;
    for (std::size_t i = from; i < device.events.size(); ++i) out.push_back({device.events[i], device.event_times[i]});
    return out;
}

void EmulatedPhone::on_hid_event(std::uint16_t id, std::function<void(std::span<const std::uint8_t>)> sink) {
    std::lock_guard lock(state_->mutex);
    if (sink) {
        state_->hid_sinks[id] = std::make_shared<const HidSink>(std::move(sink));
    } else {
        state_->hid_sinks.erase(id);
    }
}

std::size_t EmulatedPhone::hid_event_count(std::uint16_t id) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->hid.find(id);
    return found == state_->hid.end() ? 0 : found->second.events.size();
}

bool EmulatedPhone::wait_for_hid_events(std::uint16_t id, std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
        const auto found = state_->hid.find(id);
        return found != state_->hid.end() && found->second.events.size() >= count;
    });
}

bool EmulatedPhone::wait_for_answers_taken(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
        if (!state_->current) return true;
        for (const auto& [client, queue] : state_->current->pending) {
            if (!queue.empty()) return false;
        }
        return true;
    });
}

bool EmulatedPhone::wait_for_registered(const std::vector<std::uint16_t>& ids,
                                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
        for (const std::uint16_t id : ids) {
            const auto found = state_->hid.find(id);
            if (found == state_->hid.end() || !found->second.registered) return false;
        }
        return true;
    });
}

bool EmulatedPhone::wait_for_mode(PhoneMode wanted, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->mode == wanted; });
}

void EmulatedPhone::vanish() {
    {
        std::lock_guard lock(state_->mutex);
        state_->unplugged = true;
    }
    depart(state_, false);
}

}  // namespace vokta::testing::emulated_phone
