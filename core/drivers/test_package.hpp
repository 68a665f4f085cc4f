#pragma once
// Test support: driver packages built as real ZIP archives in memory.
#include <string>
#include <vector>

#include "common/zip/testing/zip_builder.hpp"

namespace vokta::core::drivers::testing {

using Member = common::testing::ZipMember;
using common::testing::build_zip;

inline constexpr const char* kHardwareId = "USB\\VID_18D1&PID_4EE2&MI_01";

// An INF naming `hardware_id` that declares a device interface GUID (unless `with_guid` is off).
std::string inf_text(const std::string& hardware_id = kHardwareId, bool with_guid = true);
inline const std::string kCatalogue = "catalogue bytes\x01\x02";

}  // namespace vokta::core::drivers::testing
