#pragma once

namespace vokta::lib {

// The desktop program: start-up in order, then the window shell's event loop. Returns the exit
// code of the process.
int run();

}  // namespace vokta::lib
