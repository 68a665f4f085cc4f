#pragma once
// A scripted USB backend for the layer's own tests: it records every transfer, answers from a
// handler the test sets, and moves a fake clock so that step times and waits are exact.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pal/pacing.hpp"
#include "pal/usb_backend.hpp"
#include "testing/fake_clock.hpp"

namespace vokta_pal::testing {

class FakeUsbBackend : public UsbBackend {
public:
    using TransferHandler = std::function<std::expected<Bytes, UsbError>(const UsbControlRequest&)>;
    using ListHandler = std::function<std::expected<std::vector<UsbDeviceInfo>, UsbError>(int call)>;

    FakeUsbBackend();

    std::expected<std::vector<UsbDeviceInfo>, UsbError> enumerate() override;
    // The list of `on_enumerate` with `gaps`; `listed` is the list's size.
    std::expected<UsbListing, UsbError> enumerate_with_gaps() override;
    std::expected<std::unique_ptr<UsbDeviceHandle>, UsbOpenError> open(const UsbDeviceId& id) override;

    // Answers every transfer: OUT succeeds, IN returns `length` zero bytes, unless set.
    TransferHandler on_transfer;
    // The device list of each enumeration (call counts from 0); empty list unless set.
    ListHandler on_enumerate;
    std::optional<UsbOpenError> open_error;
    // What each listing could not read.
    ListingGaps gaps;
    // How long each transfer takes on the fake clock, in order; the last repeats.
    std::vector<std::chrono::microseconds> transfer_times{std::chrono::microseconds(10)};

    std::vector<UsbControlRequest> sent;
    std::vector<std::chrono::steady_clock::time_point> enumerated_at;
    int opened = 0;
    int closed = 0;

    vokta::testing::FakeMonotonicClock clock;
    // Pauses that move the fake clock instead of sleeping.
    Pacing pacing();

    // Records the transfer, advances the clock, answers it.
    std::expected<Bytes, UsbError> run_transfer(UsbControlRequest request);

private:
    std::size_t transfers_ = 0;
};

// A device record for tests.
UsbDeviceInfo make_device(std::uint16_t vid, std::uint16_t pid, std::string platform_id,
                          std::optional<std::string> serial);

}  // namespace vokta_pal::testing
