#pragma once
// The start-up step that builds the cloud client: the default configuration with the
// environment's overrides of the base URL and the distribution area, and the secrets in the OS
// credential store under the application identifier.
#include <memory>

#include "core/api/client.hpp"
#include "core/api/config.hpp"
#include "platform/environment.hpp"

namespace vokta::lib {

core::api::ApiConfig api_config_from(const platform::Environment& environment);

std::shared_ptr<core::api::ApiClient> build_api_client(const platform::Environment& environment);

}  // namespace vokta::lib
