#pragma once
// The web app's handles on the driver journal: the newest entries for its diagnostics view and
// the export file for support.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::journal {

struct JournalArgs {
    std::uint64_t limit = 100;
};

// The entries of this module's commands, sorted by name.
commands::CommandEntries journal_command_entries();

}  // namespace vokta::journal

template <>
struct vokta::json::Record<vokta::journal::JournalArgs> {
    using A = vokta::journal::JournalArgs;
    static constexpr std::string_view name = "JournalArgs";
    static constexpr auto fields = std::tuple{field("limit", &A::limit).with_default()};
};
