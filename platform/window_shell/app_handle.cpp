// The defaults of the optional window operations, for handles that do without them.
#include "platform/window_shell/shell.hpp"

namespace vokta::platform::window_shell {

namespace {

Error unsupported() { return Error{0, "not supported by this window shell"}; }

}  // namespace

Result<void> AppHandle::set_window_size(std::string_view, double, double) { return std::unexpected(unsupported()); }
Result<void> AppHandle::focus_window(std::string_view) { return std::unexpected(unsupported()); }
Result<double> AppHandle::window_scale_factor(std::string_view) { return std::unexpected(unsupported()); }
Result<AppHandle::PhysicalSize> AppHandle::window_inner_size(std::string_view) {
    return std::unexpected(unsupported());
}
Result<std::uint64_t> AppHandle::native_window(std::string_view) { return std::unexpected(unsupported()); }

}  // namespace vokta::platform::window_shell
