#include "platform/uuid.hpp"

#include "common/uuid.hpp"

namespace vokta::platform {

Result<std::string> uuid_v4(RandomSource& random) {
    common::UuidBytes bytes{};
    if (auto filled = random.fill(bytes); !filled) return std::unexpected(std::move(filled.error()));
    return common::format_uuid(common::as_uuid_v4(bytes));
}

}  // namespace vokta::platform
