#include "desktop/shell/lib/api_client_setup.hpp"

#include "desktop/shell/lib/api_env.hpp"
#include "desktop/shell/lib/app_paths.hpp"

namespace vokta::lib {

core::api::ApiConfig api_config_from(const platform::Environment& environment) {
    core::api::ApiConfig config = core::api::ApiConfig::defaults();
    if (auto base_url = api_base_url_override(environment.get(kApiBaseUrlVar))) {
        config.base_url = std::move(*base_url);
    }
    if (const auto dist_area = dist_area_override(environment.get(kDistAreaVar))) {
        config.dist_area = *dist_area;
    }
    return config;
}

std::shared_ptr<core::api::ApiClient> build_api_client(const platform::Environment& environment) {
    return core::api::ApiClient::with_credential_store(api_config_from(environment), kAppIdentifier,
                                                       core::api::ApiClient::SecretsRead::when_started);
}

}  // namespace vokta::lib
