// Feeds arbitrary bytes to the package extraction and checks that whatever it accepts lands as
// plain files directly in the extraction folder, and that a refusal names a package code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "driver-helper/package_extract.hpp"
#include "platform/private_folder.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "package fuzz: %s\n", what);
        std::abort();
    }
}

// A fresh owner-only folder of this run's own, made once and held open.
const vokta::platform::OwnFolder& scratch() {
    static const vokta::platform::OwnFolder folder = [] {
        auto made = vokta::platform::make_private_temp_folder("vokta-package-fuzz-");
        require(made.has_value(), "no private temporary folder");
        auto held = vokta::platform::OwnFolder::open(*made, {});
        require(held.has_value(), "the private temporary folder cannot be held");
        return std::move(*held);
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
    const auto folder = scratch().path() / "package";
    require(extracted->inf_path.parent_path() == folder, "the INF outside the extraction folder");
    require(extracted->cat_path.parent_path() == folder, "the CAT outside the extraction folder");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch().path())) {
        require(entry.is_regular_file() || entry.path() == folder, "something other than a file was written");
        require(entry.path() == folder || entry.path().parent_path() == folder, "a file outside the folder");
    }
    return 0;
}
