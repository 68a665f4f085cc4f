#include "common/zip/testing/zip_builder.hpp"

#include <zip.h>

#include <stdexcept>

namespace vokta::common::testing {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test package: ") + what);
}

}  // namespace

std::string build_zip(const std::vector<ZipMember>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(buffer != nullptr, "buffer");
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    check(archive != nullptr, "open");
    zip_source_keep(buffer);
    for (const ZipMember& member : members) {
        zip_int64_t index = -1;
        if (member.kind == ZipMember::Kind::folder) {
            index = zip_dir_add(archive, member.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* data = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
            check(data != nullptr, "member data");
            index = zip_file_add(archive, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        }
        check(index >= 0, zip_strerror(archive));
        const auto at = static_cast<zip_uint64_t>(index);
        if (member.kind == ZipMember::Kind::link) {
            check(zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, zip_uint32_t{0120777} << 16) == 0,
                  "link");
        }
        if (member.encrypted) {
            check(zip_file_set_encryption(archive, at, ZIP_EM_AES_256, "package-secret") == 0, "encryption");
        }
    }
    check(zip_close(archive) == 0, "close");

    check(zip_source_open(buffer) == 0, "reopen");
    std::string out;
    char chunk[65536];
    zip_int64_t got = 0;
    while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<std::size_t>(got));
    }
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

}  // namespace vokta::common::testing
