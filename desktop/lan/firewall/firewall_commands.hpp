#pragma once
// The web app's firewall commands: the preflight report, the repair plan and the repair. Each
// runs on the blocking pool, since it waits for the COM worker or the elevated helper.
#include <cstdint>
#include <optional>

#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::firewall {

// The cursor link's UDP port as the firewall check reads it. Managed by the composition root
// over the link's state; without it the port counts as not listening.
class CursorPortSource {
public:
    virtual ~CursorPortSource() = default;
    virtual std::optional<std::uint16_t> cursor_port() = 0;
};

commands::CommandEntries firewall_command_entries();

}  // namespace vokta::firewall
