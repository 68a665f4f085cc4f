#pragma once
// Test support: ZIP archives built in memory, members in the order given, deflated.
#include <string>
#include <vector>

namespace vokta::common::testing {

struct ZipMember {
    enum class Kind { file, folder, link };
    std::string name;
    std::string bytes{};
    Kind kind = Kind::file;
    bool encrypted = false;
};

std::string build_zip(const std::vector<ZipMember>& members);

}  // namespace vokta::common::testing
