#pragma once
// The USB backend over libusb 1.0. It holds no state of its own: the libusb context is
// process-wide and created on first use, so one instance serves a whole run.
#include <memory>

#include "pal/usb_backend.hpp"

namespace vokta_pal {

std::shared_ptr<UsbBackend> libusb_backend();

}  // namespace vokta_pal
