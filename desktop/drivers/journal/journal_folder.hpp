#pragma once
// The journal folder as appends and exports make it on demand.
#include <expected>
#include <filesystem>
#include <string>

namespace vokta::journal {

// Creates the folder with its missing parents; the OS error text when that fails.
std::expected<void, std::string> make_folder(const std::filesystem::path& folder);

}  // namespace vokta::journal
