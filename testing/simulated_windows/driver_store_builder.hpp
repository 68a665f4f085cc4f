#pragma once
// Builds the simulated machine's driver store (driver_store_file.hpp) and installs the pnputil
// stand-in as its Windows/System32/pnputil.exe.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vokta::testing {

struct DriverPackageSpec {
    std::string published_name;
    std::optional<std::string> original_name{};
    std::optional<std::string> provider_name{};
    std::optional<std::string> class_name{};
    std::optional<std::string> class_guid{};
    std::optional<std::string> driver_version{};
    std::optional<std::string> signer_name{};
    // The nodes it drives, each with its service before the package was installed.
    std::vector<std::pair<std::string, std::optional<std::string>>> nodes{};
};

// What a scripted verb does instead of acting on the store.
struct PnputilScript {
    int exit_code = 0;
    std::string stdout_text{};
    std::string stderr_text{};
    bool hang = false;
};

class DriverStoreBuilder {
public:
    DriverStoreBuilder& package(DriverPackageSpec spec);
    DriverStoreBuilder& language(std::string language);  // "en" or "de"
    DriverStoreBuilder& next_oem(int number);
    DriverStoreBuilder& script(std::string verb, PnputilScript script);

    // driver_store.json into `machine`, and `standin` linked as its pnputil.exe.
    void write(const std::filesystem::path& machine, const std::filesystem::path& standin) const;

private:
    std::vector<DriverPackageSpec> packages_;
    std::string language_ = "en";
    int next_oem_ = 1;
    std::vector<std::pair<std::string, PnputilScript>> scripts_;
};

// The argument lists of the stand-in's runs, in order.
std::vector<std::vector<std::string>> pnputil_runs(const std::filesystem::path& machine);

namespace fixtures {

// A package of the product (provider "Vokta", original name vokta_<...>.inf).
DriverPackageSpec vokta_package(std::string published_name);
DriverPackageSpec other_vendor_package(std::string published_name);

}  // namespace fixtures
}  // namespace vokta::testing
