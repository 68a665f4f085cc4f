#include "testing/cloud_service/cloud_service_driver_packages.hpp"

#include <nlohmann/json.hpp>

#include "testing/cloud_service/route_helpers.hpp"

namespace vokta::testing {
namespace {

constexpr std::string_view kPackagePrefix = "/packages/";

CloudAnswer bad_lookup(std::string_view message) {
    return cloud::json_answer(400, nlohmann::ordered_json{{"error", {{"code", "bad_request"}, {"message", message}}}});
}

}  // namespace

void DriverPackageStore::set_lookup_answer(std::string hardware_id, CloudAnswer answer) {
    const std::lock_guard lock(mutex_);
    lookups_.insert_or_assign(std::move(hardware_id), std::move(answer));
}

std::string DriverPackageStore::add_package(std::string name, std::string bytes) {
    const std::lock_guard lock(mutex_);
    std::string url = origin_ + std::string(kPackagePrefix) + name;
    packages_.insert_or_assign(std::move(name), std::move(bytes));
    return url;
}

void DriverPackageStore::set_origin(std::string origin) {
    const std::lock_guard lock(mutex_);
    origin_ = std::move(origin);
}

std::optional<CloudAnswer> DriverPackageStore::serve(const SeenRequest& request) {
    const std::lock_guard lock(mutex_);
    if (request.method == "GET" && request.path.starts_with(kPackagePrefix)) {
        const auto found = packages_.find(request.path.substr(kPackagePrefix.size()));
        if (found == packages_.end()) return CloudAnswer{.status = 404, .body = "NoSuchKey"};
        return CloudAnswer{.status = 200, .headers = {{"Content-Type", "application/zip"}}, .body = found->second};
    }
    if (request.path != "/driver-packages/lookup") return std::nullopt;
    if (request.method != "POST") return CloudAnswer{.status = 405};
    // The body must be the dossier alone, written compactly with its keys sorted.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || body.size() != 1 || !body.contains("dossier")) {
        return bad_lookup("body is not {\"dossier\": ...}");
    }
    if (body.dump() != request.body) return bad_lookup("body is not compact and sorted");
    const auto& dossier = body["dossier"];
    std::string hardware_id;
    if (dossier.is_object() && dossier.contains("target") && dossier["target"].is_object() &&
        dossier["target"].contains("hardware_id") && dossier["target"]["hardware_id"].is_string()) {
        hardware_id = dossier["target"]["hardware_id"].get<std::string>();
    }
    const auto found = lookups_.find(hardware_id);
    if (found == lookups_.end()) {
        return cloud::json_answer(200, nlohmann::ordered_json{{"status", "pending"}});
    }
    return found->second;
}

}  // namespace vokta::testing
