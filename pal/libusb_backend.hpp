#pragma once
// The USB backend over libusb 1.0. The libusb context is process-wide and created on first use,
// so one instance serves a whole run; it keeps the strings of the devices it has listed.
#include <memory>

#include "pal/usb_backend.hpp"

namespace vokta_pal {

std::shared_ptr<UsbBackend> libusb_backend();

}  // namespace vokta_pal
