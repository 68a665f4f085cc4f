// A downloaded or cached package file: the ZIP reader, the member lookups, the manifest and the
// INF text all see the bytes; the check must end in a record whatever they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/drivers/verify.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::core::drivers;
    const std::string_view package(reinterpret_cast<const char*>(data), size);
    const DriverPackageVerification record = verify_driver_package(package,
                                                                   {.hardware_id = "USB\\VID_18D1&PID_4EE2&MI_01"});
    if (record.passed == record.failure_reason.has_value()) std::abort();
    if (record.observed_package_sha256 != sha256_hex(package)) std::abort();
    return 0;
}
