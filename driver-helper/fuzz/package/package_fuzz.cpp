// Feeds arbitrary bytes to the package extraction and checks that whatever it accepts lands as
// plain files directly in the extraction folder, and that a refusal names a package code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

#include "driver-helper/package_extract.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "package fuzz: %s\n", what);
        std::abort();
    }
}

const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        std::random_device random;
        auto path = std::filesystem::temp_directory_path() / ("vokta-package-fuzz-" + std::to_string(random()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::driver_helper;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto extracted = bind::extract_package_bytes(bytes, scratch(), "USB\\VID_18D1&PID_4EE7&MI_00");
    if (!extracted) {
        const std::string& code = extracted.error().code;
        require(code.starts_with("driver_package_"), "a refusal with another code");
        return 0;
    }
    const auto folder = scratch() / "package";
    require(extracted->inf_path.parent_path() == folder, "the INF outside the extraction folder");
    require(extracted->cat_path.parent_path() == folder, "the CAT outside the extraction folder");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch())) {
        require(entry.is_regular_file() || entry.path() == folder, "something other than a file was written");
        require(entry.path() == folder || entry.path().parent_path() == folder, "a file outside the folder");
    }
    return 0;
}
