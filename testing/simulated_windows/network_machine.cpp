#include "testing/simulated_windows/network_machine.hpp"

#include <fstream>

#include <nlohmann/json.hpp>

namespace vokta::testing {
namespace {

nlohmann::json failure_json(const std::string& hresult, const std::optional<std::string>& message) {
    nlohmann::json out{{"hresult", hresult}};
    if (message) out["message"] = *message;
    return out;
}

}  // namespace

NetworkMachine& NetworkMachine::co_initialize(std::string hresult) {
    co_initialize_ = std::move(hresult);
    return *this;
}

NetworkMachine& NetworkMachine::connection(ConnectionSpec spec) {
    connections_.push_back(std::move(spec));
    return *this;
}

NetworkMachine& NetworkMachine::create_error(std::string hresult, std::optional<std::string> message) {
    create_error_ = Failure{std::move(hresult), std::move(message)};
    return *this;
}

NetworkMachine& NetworkMachine::enum_error(std::string hresult, std::optional<std::string> message) {
    enum_error_ = Failure{std::move(hresult), std::move(message)};
    return *this;
}

void NetworkMachine::write(const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    if (co_initialize_)
        std::ofstream(folder / "com.json") << nlohmann::json{{"CoInitializeEx", *co_initialize_}}.dump();
    nlohmann::json networks{{"connections", nlohmann::json::array()}};
    for (const ConnectionSpec& spec : connections_) {
        nlohmann::json connection = nlohmann::json::object();
        if (spec.adapter_id) connection["adapter_id"] = *spec.adapter_id;
        if (spec.category) connection["category"] = *spec.category;
        if (spec.name) connection["name"] = *spec.name;
        if (spec.connected) connection["connected"] = *spec.connected;
        if (spec.connectivity) connection["connectivity"] = *spec.connectivity;
        networks["connections"].push_back(std::move(connection));
    }
    if (create_error_) networks["create_error"] = failure_json(create_error_->hresult, create_error_->message);
    if (enum_error_) networks["enum_error"] = failure_json(enum_error_->hresult, enum_error_->message);
    std::ofstream(folder / "networks.json") << networks.dump();
}

}  // namespace vokta::testing
