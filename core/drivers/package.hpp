#pragma once
// Resolving a verified driver package for one interface: the dossier's target checked, the
// local cache tried, else the cloud asked, the offered package downloaded, verified and staged
// in a per-user folder the elevated helper reads. The result is an install plan.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>  // a member holds a json::Value

#include "common/json/value.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/drivers/install_plan.hpp"
#include "core/drivers/lookup.hpp"
#include "core/drivers/verify.hpp"

namespace vokta::core::drivers {

struct DriverPlanRequest {
    json::Value dossier;
    std::string instance_id;  // as the web app passed it
    std::optional<std::string> current_inf{};
};

// The known folders the cache and staging are found under; none: that folder is unset.
struct PackageFolders {
    std::optional<std::filesystem::path> program_data{};
    std::optional<std::filesystem::path> local_app_data{};
    std::optional<std::filesystem::path> temp{};

    static PackageFolders from_platform();
};

// Blocking: file and network work. Every plan is a dry run.
api::ApiResult<DriverInstallPlan> resolve_driver_package(api::ApiClient& client, const DriverPlanRequest& request,
                                                         std::string_view language, const PackageFolders& folders);

// Whether the upper-cased hardware id names one interface (scope "interface":
// USB\VID_xxxx&PID_xxxx&MI_xx) or one device (scope "device": USB\VID_xxxx&PID_xxxx).
bool is_single_target(std::string_view hardware_id, std::string_view match_scope);

// $VOKTA_DRIVER_CACHE_DIR when set and not empty, else <program data>/Vokta/driver-cache.
std::optional<std::filesystem::path> driver_cache_dir(const PackageFolders& folders);
std::optional<std::filesystem::path> cached_package_path(std::string_view key, const PackageFolders& folders);
// The cached file's bytes; none for an empty key, no cache, a missing, irregular, unreadable
// or oversized file.
std::optional<std::string> read_cached_package(std::string_view key, const PackageFolders& folders);

DriverPackageExpectations build_package_expectations(std::string_view target_hardware_id,
                                                     const DriverPackagePayload& payload);

// Writes <local app data or temp>/Vokta/driver-helper/packages/<key>/package.zip inside folders
// only this user may change, none reached through a link; the file's path as text. Packages from
// the cloud and from the cache alike are installed from here.
api::ApiResult<std::string> stage_driver_package(std::string_view key, std::string_view bytes,
                                                 const PackageFolders& folders);

// Every character but ASCII letters, digits, "-", "." and "_" as one "_".
std::string sanitize_path_component(std::string_view text);

inline api::ApiError api_error_code(std::string code) { return api::client_error(std::move(code)); }

}  // namespace vokta::core::drivers
