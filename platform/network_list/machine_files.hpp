#pragma once
// The files of the simulated Windows machine (the folder VOKTA_SIMULATED_WINDOWS names) that
// stand for COM and the Network List Manager:
//
// com.json: {"CoInitializeEx"?: "0x80010106"}, the HRESULT the apartment start returns (absent:
//   S_OK). The calls made are appended to com_calls.log, one name a line.
// networks.json: {"create_error"?: error, "enum_error"?: error, "connections"?: [connection, ...]}
//   error: {"hresult": "0x80040154", "message"?: text}, the failure of creating the manager or of
//   listing its connections;
//   connection: {"adapter_id"?: text, "category"?: 0 public | 1 private | 2 domain, "name"?: text,
//   "connected"?: bool, "connectivity"?: NLM_CONNECTIVITY flags}; a member left out is a read
//   that fails.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network_list/network_list.hpp"

namespace vokta::platform {

inline constexpr std::string_view com_file = "com.json";
inline constexpr std::string_view com_calls_file = "com_calls.log";
inline constexpr std::string_view networks_file = "networks.json";

struct ComFailure {
    std::uint32_t hresult = 0;
    std::optional<std::string> message;
};

struct MachineNetworks {
    std::optional<ComFailure> create_error;
    std::optional<ComFailure> enum_error;
    std::vector<NetworkConnection> connections;
};

// The HRESULT com.json sets, or why it does not read.
std::expected<std::uint32_t, std::string> parse_com_file(std::string_view text);

// The content of networks.json, or why it does not read.
std::expected<MachineNetworks, std::string> parse_networks_file(std::string_view text);

}  // namespace vokta::platform
