#pragma once
// The Component Object Model apartment of the calling thread. Linux has no COM: with the
// simulated Windows machine (machine_files.hpp) the calls answer from its "com.json" and are
// recorded in its "com_calls.log"; without it COM is not there at all.
#include <cstdint>
#include <optional>

namespace vokta::platform {

inline constexpr std::uint32_t hresult_s_ok = 0x00000000;
inline constexpr std::uint32_t hresult_s_false = 0x00000001;
inline constexpr std::uint32_t hresult_rpc_e_changed_mode = 0x80010106;

// CoInitializeEx for the multithreaded apartment: its HRESULT, or none where the system has no COM.
std::optional<std::uint32_t> co_initialize_multithreaded();

// CoUninitialize, for a thread whose initialisation succeeded.
void co_uninitialize();

}  // namespace vokta::platform
