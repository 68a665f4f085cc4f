#pragma once
// The dispatch of the recovery-point and driver-store subcommands to their handlers.
#include <type_traits>

#include "driver-helper/command_line.hpp"
#include "driver-helper/envelope.hpp"

namespace vokta::driver_helper {

template <class C>
inline constexpr bool is_driver_store_command = std::is_same_v<C, command::Restore> ||
                                                std::is_same_v<C, command::ListRecoveryPoints> ||
                                                std::is_same_v<C, command::EnumTempDrivers> ||
                                                std::is_same_v<C, command::Cleanup>;

HelperResult<HelperData> driver_store_command(const command::Restore& command, const DriverStorePorts& ports);
HelperResult<HelperData> driver_store_command(const command::ListRecoveryPoints& command,
                                              const DriverStorePorts& ports);
HelperResult<HelperData> driver_store_command(const command::EnumTempDrivers& command, const DriverStorePorts& ports);
HelperResult<HelperData> driver_store_command(const command::Cleanup& command, const DriverStorePorts& ports);

}  // namespace vokta::driver_helper
