#pragma once
// The desktop's stable identity: a UUID in desktop-instance-id in the application data folder,
// made on first use and replaced only when the file is missing or damaged. Phones store it at
// pairing and name it when they look for this desktop again.
#include <expected>
#include <string>
#include <string_view>

#include "desktop/cursor_link/app_files.hpp"

namespace vokta::cursor_link {

// Whether the text is a UUID in one of its standard forms: hyphenated, 32 plain hex digits,
// in braces or after "urn:uuid:"; hex digits of either case, any version.
bool is_uuid_text(std::string_view text);

// The id as stored (trimmed, in its stored letter case), or a new lowercase version 4 id written
// in place of a missing or damaged file. The error says why there is none: no data folder, the
// folder or file could not be made, or "random_source_failed: " and the cause (an id is never
// made from a weaker source).
std::expected<std::string, std::string> desktop_instance_id(const AppFiles& files);

}  // namespace vokta::cursor_link
