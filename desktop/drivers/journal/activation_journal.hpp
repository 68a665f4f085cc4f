#pragma once
// The driver journal as the accessory activation of the USB side writes to it: each activation
// becomes one "aoa_reenumerate" entry.
#include <memory>

#include "desktop/drivers/journal/driver_journal.hpp"
#include "desktop/usb/devices/activation_journal.hpp"

namespace vokta::diagnostics {

std::shared_ptr<devices::ActivationJournal> activation_journal(std::shared_ptr<DriverJournal> journal);

}  // namespace vokta::diagnostics
