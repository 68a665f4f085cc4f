#include "driver-helper/driver_store_commands.hpp"

namespace vokta::driver_helper {
namespace {

template <class Data, class T>
HelperResult<HelperData> wrapped(HelperResult<T> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return HelperData{Data{std::move(*result)}};
}

}  // namespace

HelperResult<HelperData> driver_store_command(const command::Restore& command, const DriverStorePorts& ports) {
    auto restored = bind::restore(command.state_file, command.dry_run, ports);
    if (!restored) return std::unexpected(std::move(restored.error()));
    return HelperData{std::move(*restored)};
}

HelperResult<HelperData> driver_store_command(const command::ListRecoveryPoints&, const DriverStorePorts&) {
    return wrapped<RecoveryPointsData>(bind::list_recovery_points());
}

HelperResult<HelperData> driver_store_command(const command::EnumTempDrivers&, const DriverStorePorts& ports) {
    // Only the product's packages reach the answer.
    return wrapped<TempDriversData>(bind::live_product_set(ports.pnputil));
}

HelperResult<HelperData> driver_store_command(const command::Cleanup& command, const DriverStorePorts& ports) {
    auto cleaned = bind::cleanup(command.oem_inf, command.all, command.purge_state, command.dry_run, ports);
    if (!cleaned) return std::unexpected(std::move(cleaned.error()));
    return HelperData{std::move(*cleaned)};
}

}  // namespace vokta::driver_helper
