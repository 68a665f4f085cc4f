#pragma once
// The driver dossier's JSON form (device_interface.hpp holds the typed Dossier): a generic JSON
// value with its keys sorted at every level.
#include "common/json/value.hpp"
#include "driver-helper/device_interface.hpp"

namespace vokta::driver_helper::dossier {

json::Value dossier_value(const Dossier& dossier);

}  // namespace vokta::driver_helper::dossier
