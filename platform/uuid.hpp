#pragma once
// Random (version 4) UUIDs in their lower-case text form.
#include <string>

#include "platform/error.hpp"
#include "platform/random.hpp"

namespace vokta::platform {

// 122 random bits with the version nibble 4 and the variant bits 10; fails only when the
// random source does.
Result<std::string> uuid_v4(RandomSource& random);

}  // namespace vokta::platform
