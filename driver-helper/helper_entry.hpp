#pragma once
// The program's entry: logging set-up, then one run on this machine; returns the exit code.
namespace vokta::driver_helper {

int helper_main(int argc, char** argv);

}  // namespace vokta::driver_helper
