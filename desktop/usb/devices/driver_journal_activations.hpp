#pragma once
// The driver journal as the accessory activation's journal: each activation becomes one
// "aoa_reenumerate" entry. The USB side knows the journal; the journal knows nothing of it.
#include <memory>

#include "desktop/drivers/journal/driver_journal.hpp"
#include "desktop/usb/devices/activation_journal.hpp"

namespace vokta::devices {

std::shared_ptr<ActivationJournal> activation_journal(std::shared_ptr<journal::DriverJournal> journal);

}  // namespace vokta::devices
