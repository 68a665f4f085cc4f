#pragma once
// Whether this process runs elevated (an elevated token on Windows). Linux has no such token;
// there it is simulated from the machine folder (machine_folder.hpp) and false without one.
namespace vokta::platform {

// Never fails: any failure to tell reads as not elevated.
bool process_is_elevated();

}  // namespace vokta::platform
