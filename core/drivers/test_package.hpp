#pragma once
// Test support: driver packages built as real ZIP archives in memory.
#include <string>
#include <vector>

namespace vokta::core::drivers::testing {

struct Member {
    enum class Kind { file, folder, link };
    std::string name;
    std::string bytes{};
    Kind kind = Kind::file;
    bool encrypted = false;
};

// The archive of `members`, in that order, deflated.
std::string build_zip(const std::vector<Member>& members);

inline constexpr const char* kHardwareId = "USB\\VID_18D1&PID_4EE2&MI_01";

// An INF naming `hardware_id` that declares a device interface GUID (unless `with_guid` is off).
std::string inf_text(const std::string& hardware_id = kHardwareId, bool with_guid = true);
inline const std::string kCatalogue = "catalogue bytes\x01\x02";

}  // namespace vokta::core::drivers::testing
