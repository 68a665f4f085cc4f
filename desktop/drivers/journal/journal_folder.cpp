#include "desktop/drivers/journal/journal_folder.hpp"

#include <system_error>

#include "platform/error.hpp"

namespace vokta::journal {

std::expected<void, std::string> make_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected(platform::os_error(error.value()).text);
    }
    return {};
}

}  // namespace vokta::journal
