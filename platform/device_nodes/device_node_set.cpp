#include "platform/device_nodes/device_node_set.hpp"

#include <fmt/format.h>

namespace vokta::platform {

std::string format_hresult(std::uint32_t hresult, const std::optional<std::string>& message) {
    const std::string code = fmt::format("0x{:08X}", hresult);
    if (!message || message->empty()) return code;
    return *message + " (" + code + ")";
}

}  // namespace vokta::platform
