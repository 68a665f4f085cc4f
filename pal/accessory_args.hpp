#pragma once
// The named arguments of the accessory commands of the desktop program.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "common/json/value.hpp"

namespace vokta_pal {

inline constexpr std::uint64_t kDefaultReenumerationMs = 3000;
// A longer wait would hold the USB operation lock for no good reason.
inline constexpr std::uint64_t kMaxReenumerationMs = 60000;

struct ActivateArgs {
    std::string platform_id;
    std::uint64_t reenum_ms = kDefaultReenumerationMs;
};

struct HidArgs {
    std::string platform_id;
};

// Decodes the command's argument object; `reenumMs` is clamped to 60000. A missing or repeated
// key or a wrong type gives the decoder's error.
vokta::json::Result<ActivateArgs> decode_activate_args(std::string_view text);
vokta::json::Result<HidArgs> decode_hid_args(std::string_view text);

}  // namespace vokta_pal

template <>
struct vokta::json::Record<vokta_pal::ActivateArgs> {
    using T = vokta_pal::ActivateArgs;
    static constexpr std::string_view name = "ActivateArgs";
    static constexpr auto fields = std::tuple{field("platformId", &T::platform_id),
                                              field("reenumMs", &T::reenum_ms).with_default()};
};

template <>
struct vokta::json::Record<vokta_pal::HidArgs> {
    using T = vokta_pal::HidArgs;
    static constexpr std::string_view name = "HidArgs";
    static constexpr auto fields = std::tuple{field("platformId", &T::platform_id)};
};
