#include "testing/simulated_windows/driver_store_builder.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "testing/simulated_windows/driver_store_file.hpp"

namespace vokta::testing {
namespace {

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

}  // namespace

DriverStoreBuilder& DriverStoreBuilder::package(DriverPackageSpec spec) {
    packages_.push_back(std::move(spec));
    return *this;
}

DriverStoreBuilder& DriverStoreBuilder::language(std::string language) {
    language_ = std::move(language);
    return *this;
}

DriverStoreBuilder& DriverStoreBuilder::next_oem(int number) {
    next_oem_ = number;
    return *this;
}

DriverStoreBuilder& DriverStoreBuilder::script(std::string verb, PnputilScript script) {
    scripts_.emplace_back(std::move(verb), std::move(script));
    return *this;
}

void DriverStoreBuilder::write(const std::filesystem::path& machine, const std::filesystem::path& standin) const {
    json::Value store = json::Value::object();
    store["language"] = language_;
    store["next_oem"] = next_oem_;
    json::Value packages = json::Value::array();
    for (const DriverPackageSpec& spec : packages_) {
        json::Value package = json::Value::object();
        package["published_name"] = spec.published_name;
        package["original_name"] = optional_text(spec.original_name);
        package["provider_name"] = optional_text(spec.provider_name);
        package["class_name"] = optional_text(spec.class_name);
        package["class_guid"] = optional_text(spec.class_guid);
        package["driver_version"] = optional_text(spec.driver_version);
        package["signer_name"] = optional_text(spec.signer_name);
        json::Value nodes = json::Value::array();
        for (const auto& [id, service] : spec.nodes) {
            json::Value node = json::Value::object();
            node["instance_id"] = id;
            node["previous_service"] = optional_text(service);
            nodes.push_back(std::move(node));
        }
        package["nodes"] = std::move(nodes);
        packages.push_back(std::move(package));
    }
    store["packages"] = std::move(packages);
    json::Value script = json::Value::object();
    for (const auto& [verb, run] : scripts_) {
        json::Value entry = json::Value::object();
        entry["exit_code"] = run.exit_code;
        entry["stdout"] = run.stdout_text;
        entry["stderr"] = run.stderr_text;
        entry["hang"] = run.hang;
        script[verb] = std::move(entry);
    }
    store["script"] = std::move(script);

    std::filesystem::create_directories(machine / "Windows" / "System32");
    std::ofstream(machine / std::string(driver_store_file), std::ios::binary | std::ios::trunc)
        << json::to_string_pretty(store);
    const std::filesystem::path tool = machine / "Windows" / "System32" / "pnputil.exe";
    std::filesystem::remove(tool);
    std::filesystem::create_symlink(standin, tool);
}

std::vector<std::vector<std::string>> pnputil_runs(const std::filesystem::path& machine) {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(machine / std::string(pnputil_runs_file));
    for (std::string line; std::getline(in, line);) {
        auto run = json::parse(line);
        if (run) runs.push_back((*run)["args"].get<std::vector<std::string>>());
    }
    return runs;
}

namespace fixtures {

DriverPackageSpec vokta_package(std::string published_name) {
    return DriverPackageSpec{.published_name = std::move(published_name),
                             .original_name = "vokta_usb_18d1_4ee7_mi_01.inf",
                             .provider_name = "Vokta",
                             .class_name = "USBDevice",
                             .class_guid = "{88bae032-5a81-49f0-bc3d-a4ff138216d6}",
                             .driver_version = "12/14/2026 1.0.0.0",
                             .signer_name = std::nullopt};
}

DriverPackageSpec other_vendor_package(std::string published_name) {
    return DriverPackageSpec{.published_name = std::move(published_name),
                             .original_name = "android_winusb.inf",
                             .provider_name = "Google, Inc.",
                             .class_name = "AndroidUsbDeviceClass",
                             .class_guid = "{3f966bd9-fa04-4ec5-991c-d326973b5128}",
                             .driver_version = "08/28/2014 11.0.0.0",
                             .signer_name = "Microsoft Windows Hardware Compatibility Publisher"};
}

}  // namespace fixtures
}  // namespace vokta::testing
