#pragma once
// "lan-network-selection.json": the interface last selected, kept across runs as {"guid": id}.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::lan_network {

inline constexpr std::string_view selection_file_name = "lan-network-selection.json";

// The id the file's text holds: an object with a "guid" text (other keys ignored) or the
// one-element array form; none for anything else, a duplicate "guid" or trailing text.
std::optional<std::string> parse_persisted_selection(std::string_view text);

// The compact text written for an id.
std::string persisted_selection_text(std::string_view interface_id);

// The id in the file; none when there is no path, it cannot be read or does not parse.
std::optional<std::string> read_persisted_selection(const std::optional<std::filesystem::path>& file);

// Makes the file's folder and replaces the file; whether that worked.
bool write_persisted_selection(const std::filesystem::path& file, std::string_view interface_id);

}  // namespace vokta::lan_network
