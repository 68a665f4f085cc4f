#include "driver-helper/install_files.hpp"

#include "common/sha256.hpp"

namespace vokta::driver_helper::bind {
namespace {

HelperError changed(const std::filesystem::path& path, const std::string& why) {
    return HelperError{"driver_files_changed", path.string() + " changed after the helper wrote it: " + why};
}

}  // namespace

HelperResult<WrittenFile> write_remembered(const platform::OwnFolder& folder, std::string_view name,
                                           std::string_view bytes, WriteMode mode, const std::string& code) {
    const std::filesystem::path path = folder.path() / name;
    const auto written = mode == WriteMode::fresh ? folder.write_new_file(name, bytes)
                                                  : folder.replace_file(name, bytes);
    if (!written) return std::unexpected(HelperError{code, "write " + path.string() + ": " + written.error().text});
    auto stamp = folder.stamp(name);
    if (!stamp) return std::unexpected(HelperError{code, "write " + path.string() + ": " + stamp.error().text});
    return WrittenFile{std::string(name), common::sha256_hex(bytes), *stamp};
}

HelperResult<void> check_unchanged(const InstallFiles& written) {
    if (auto here = written.folder.check_still_here(); !here) {
        return std::unexpected(changed(written.folder.path(), here.error().text));
    }
    for (const WrittenFile& file : written.files) {
        const std::filesystem::path path = written.folder.path() / file.name;
        const auto stamp = written.folder.stamp(file.name);
        if (!stamp) return std::unexpected(changed(path, stamp.error().text));
        if (*stamp != file.stamp) return std::unexpected(changed(path, "another file or other bytes"));
        const auto bytes = written.folder.read_file(file.name, kMaxPackageBytes);
        if (!bytes) return std::unexpected(changed(path, bytes.error().text));
        if (common::sha256_hex(*bytes) != file.sha256) return std::unexpected(changed(path, "other bytes"));
    }
    return {};
}

}  // namespace vokta::driver_helper::bind
