#pragma once
// The driver store as pnputil /enum-drivers prints it: blocks of "label: value" lines, read by
// position so that any display language works, and the test that marks the product's packages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver-helper/helper_error.hpp"
#include "driver-helper/recovery_points.hpp"

namespace vokta::driver_helper {

// The maker's code-signing name as its signed driver packages name their signer, lower case.
inline constexpr std::string_view kMakerSigningName = "merzo software gmbh";

struct TempDriverEntry {
    std::string published_name;
    std::optional<std::string> original_name;
    std::optional<std::string> provider_name;
    std::optional<std::string> class_name;
    std::optional<std::string> class_guid;
    std::optional<std::string> driver_version;
    std::optional<std::string> signer_name;
    bool is_vokta = false;
};

struct TempDriversData {
    std::vector<TempDriverEntry> drivers;
};

namespace bind {

// "oem", one or more decimal digits, ".inf", in any letter case.
bool is_published_name(std::string_view name);

bool is_vokta(const std::optional<std::string>& original_name, const std::optional<std::string>& provider_name,
              const std::optional<std::string>& signer_name);

std::vector<TempDriverEntry> parse_enum_drivers(std::string_view text);

// Every package of the store, marked; errors "pnputil_spawn" and "pnputil_enum_failed".
HelperResult<std::vector<TempDriverEntry>> enum_temp_drivers(const PnputilRunner& pnputil);

// The product's packages of the store now.
HelperResult<std::vector<TempDriverEntry>> live_product_set(const PnputilRunner& pnputil);

// The live entry named `name` ignoring ASCII case, if any.
const TempDriverEntry* find_live(const std::vector<TempDriverEntry>& live, std::string_view name);

}  // namespace bind
}  // namespace vokta::driver_helper

template <>
struct vokta::json::Record<vokta::driver_helper::TempDriverEntry> {
    using T = vokta::driver_helper::TempDriverEntry;
    static constexpr std::string_view name = "TempDriverEntry";
    static constexpr auto fields = std::tuple{
        field("published_name", &T::published_name), field("original_name", &T::original_name),
        field("provider_name", &T::provider_name),   field("class_name", &T::class_name),
        field("class_guid", &T::class_guid),         field("driver_version", &T::driver_version),
        field("signer_name", &T::signer_name),       field("is_vokta", &T::is_vokta),
    };
};

template <>
struct vokta::json::Record<vokta::driver_helper::TempDriversData> {
    using T = vokta::driver_helper::TempDriversData;
    static constexpr std::string_view name = "TempDriversData";
    static constexpr auto fields = std::tuple{field("drivers", &T::drivers)};
};
