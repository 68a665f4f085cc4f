#pragma once
// An Android phone on an emulated USB bus (a umockdev test bed) in front of the real libusb:
// its device node answers the accessory protocol, re-enumerates as an accessory device after
// the start request, accepts accessory HID devices, and records every control transfer it sees.
// The process must run under the umockdev preload library (see umockdev_preload.hpp).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vokta::testing::emulated_phone {

struct PhoneBehaviour {
    std::uint16_t vid = 0x04E8;
    std::uint16_t pid = 0x6860;
    std::uint16_t bcd_device = 0x0400;
    std::string manufacturer = "samsung";
    std::string product = "Galaxy Emulated";
    std::optional<std::string> serial = "EMU0001";
    // Answered to the protocol query; 0 means no accessory support.
    std::uint16_t protocol = 2;
    // Stall every accessory request (the protocol query included).
    bool refuse = false;
    // After the start request: come back as an accessory device, or stay away.
    bool comes_back = true;
    // Every vendor request completes this much later.
    std::chrono::milliseconds response_delay{0};
    // Time between dropping off the bus and coming back.
    std::chrono::milliseconds reenumeration_delay{30};
};

// One control transfer as the phone saw it.
struct SeenTransfer {
    std::string device;  // the platform id of the device instance that got it
    std::uint8_t request_type = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> data;  // OUT requests: the bytes sent
    std::chrono::steady_clock::time_point arrived_at{};
};

// A HID device registered on the accessory.
struct AccessoryHidDevice {
    std::uint16_t descriptor_length = 0;
    std::vector<std::uint8_t> descriptor;
    std::vector<std::vector<std::uint8_t>> events;
    std::vector<std::chrono::steady_clock::time_point> event_times;  // beside `events`
    bool registered = false;
};

// One report fed to an accessory HID device, with the moment its transfer reached the phone.
struct HidEvent {
    std::vector<std::uint8_t> report;
    std::chrono::steady_clock::time_point arrived_at{};
};

enum class PhoneMode { Phone, Accessory, Away };

class EmulatedPhone {
public:
    // Plugs a phone into the process-wide emulated bus.
    static std::unique_ptr<EmulatedPhone> plug_in(PhoneBehaviour behaviour = {});
    ~EmulatedPhone();
    EmulatedPhone(const EmulatedPhone&) = delete;
    EmulatedPhone& operator=(const EmulatedPhone&) = delete;

    // "bus-001/addr-NNN/port-P" of the device as it is on the bus now.
    std::string platform_id() const;
    PhoneMode mode() const;

    // Every control transfer so far, standard ones (string reads) included.
    std::vector<SeenTransfer> transfers() const;
    // The vendor requests only.
    std::vector<SeenTransfer> accessory_transfers() const;
    // The identification strings received, by their index 0 to 5.
    std::map<std::uint16_t, std::vector<std::uint8_t>> accessory_strings() const;
    std::map<std::uint16_t, AccessoryHidDevice> hid_devices() const;

    // The reports HID id `id` received from the `from`-th on; empty for an unknown id.
    std::vector<HidEvent> hid_events(std::uint16_t id, std::size_t from = 0) const;
    std::size_t hid_event_count(std::uint16_t id) const;
    // Waits until HID id `id` has received at least `count` reports since it was registered.
    bool wait_for_hid_events(std::uint16_t id, std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until every answer the phone gave has been taken back by its sender (its URB reaped):
    // the sender's round trip is over, not only the transfer's arrival.
    bool wait_for_answers_taken(std::chrono::milliseconds timeout) const;
    // Hands every report that HID id `id` receives from now on to `sink` as well, on the bus's
    // thread before the transfer completes (so the sender's next report comes after it); an
    // empty sink stops that. The sink must not call back into this phone.
    void on_hid_event(std::uint16_t id, std::function<void(std::span<const std::uint8_t>)> sink);
    // Waits until the HID ids are all registered.
    bool wait_for_registered(const std::vector<std::uint16_t>& ids, std::chrono::milliseconds timeout) const;

    // Waits until the phone is in `mode`; false when `timeout` passes first.
    bool wait_for_mode(PhoneMode mode, std::chrono::milliseconds timeout) const;

    // Pulls the cable: the device leaves the bus at once.
    void vanish();

    struct State;

private:
    explicit EmulatedPhone(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace vokta::testing::emulated_phone
