#include "platform/linux/sysfs_attribute.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vokta::platform::linux_backend {

std::optional<std::string> read_sysfs_attribute(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

std::optional<std::uint16_t> read_sysfs_hex16(const std::filesystem::path& file) {
    const auto text = read_sysfs_attribute(file);
    if (!text || text->empty()) return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace vokta::platform::linux_backend
