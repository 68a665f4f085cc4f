#pragma once
// What the bridge's serial links are made with in the program: the machine's own ports, the
// writer's traced batches handed to the I/O trace and the serial-diagnostics recording, and the cursor stream's clock for the
// cursor frames' host times.
#include "desktop/bridge/serial_link/serial_link.hpp"

namespace vokta::lib {

serial_link::LinkEnvironment bridge_link_environment();

}  // namespace vokta::lib
