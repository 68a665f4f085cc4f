#include "pal/fake_usb_backend.hpp"

#include <algorithm>
#include <utility>

namespace vokta_pal::testing {
namespace {

class FakeHandle final : public UsbDeviceHandle {
public:
    FakeHandle(FakeUsbBackend& backend, std::string platform_id)
        : backend_(backend), platform_id_(std::move(platform_id)) {}
    ~FakeHandle() override { ++backend_.closed; }
    FakeHandle(const FakeHandle&) = delete;
    FakeHandle& operator=(const FakeHandle&) = delete;

    const std::string& platform_id() const noexcept override { return platform_id_; }
    std::expected<Bytes, UsbError> control_transfer(UsbControlRequest request) override {
        return backend_.run_transfer(std::move(request));
    }

private:
    FakeUsbBackend& backend_;
    std::string platform_id_;
};

}  // namespace

FakeUsbBackend::FakeUsbBackend() : clock(std::chrono::steady_clock::time_point(std::chrono::hours(1))) {}

std::expected<std::vector<UsbDeviceInfo>, UsbError> FakeUsbBackend::enumerate() {
    const int call = static_cast<int>(enumerated_at.size());
    enumerated_at.push_back(clock.now());
    if (on_enumerate) return on_enumerate(call);
    return std::vector<UsbDeviceInfo>{};
}

std::expected<UsbListing, UsbError> FakeUsbBackend::enumerate_with_gaps() {
    auto devices = enumerate();
    if (!devices) return std::unexpected(std::move(devices.error()));
    UsbListing listing{std::move(*devices), gaps};
    listing.gaps.listed = listing.devices.size();
    return listing;
}

std::expected<std::unique_ptr<UsbDeviceHandle>, UsbOpenError> FakeUsbBackend::open(const UsbDeviceId& id) {
    if (open_error) return std::unexpected(*open_error);
    ++opened;
    return std::make_unique<FakeHandle>(*this, id.platform_id);
}

std::expected<Bytes, UsbError> FakeUsbBackend::run_transfer(UsbControlRequest request) {
    const std::size_t slot = std::min(transfers_, transfer_times.size() - 1);
    ++transfers_;
    clock.advance(transfer_times[slot]);
    sent.push_back(request);
    if (on_transfer) return on_transfer(request);
    if (request.direction == UsbDirection::In) return Bytes(request.length, 0);
    return Bytes{};
}

Pacing FakeUsbBackend::pacing() {
    Pacing out;
    out.clock = &clock;
    out.sleep = [this](std::chrono::milliseconds duration) { clock.advance(duration); };
    return out;
}

UsbDeviceInfo make_device(std::uint16_t vid, std::uint16_t pid, std::string platform_id,
                          std::optional<std::string> serial) {
    UsbDeviceInfo device;
    device.vid = vid;
    device.pid = pid;
    device.platform_id = std::move(platform_id);
    device.serial = std::move(serial);
    device.id = {vid, pid, device.platform_id, device.serial};
    return device;
}

}  // namespace vokta_pal::testing
