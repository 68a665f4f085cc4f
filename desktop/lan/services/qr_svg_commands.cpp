#include "desktop/lan/services/qr_svg_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/lan/services/qr_svg.hpp"

namespace vokta::lan_upload {

namespace {

commands::CommandOutcome qr_code_svg_command(const commands::CommandContext& context) {
    auto data = commands::json_arg<std::string>(context, "data");
    if (!data) return std::unexpected(data.error());
    auto svg = qr_svg(*data);
    if (!svg) return std::unexpected(json::Value(svg.error()));
    return json::Value(std::move(*svg));
}

constexpr auto kEntries = commands::sorted_entries({
    {"qr_code_svg", commands::CommandKind::Synchronous, &qr_code_svg_command},
});

}  // namespace

commands::CommandEntries qr_svg_command_entries() { return {commands::Wing::Lan, kEntries}; }

}  // namespace vokta::lan_upload
