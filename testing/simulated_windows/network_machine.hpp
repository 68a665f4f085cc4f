#pragma once
// Builds the simulated machine's COM and network files: the apartment start's answer, and the
// Network List Manager's connections or its failure.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vokta::testing {

struct ConnectionSpec {
    std::optional<std::string> adapter_id{};
    std::optional<std::int32_t> category{};  // 0 public, 1 private, 2 domain
    std::optional<std::string> name{};
    std::optional<bool> connected{};
    std::optional<std::uint32_t> connectivity{};
};

class NetworkMachine {
public:
    // The HRESULT of the apartment start, as "0x" and eight hex digits.
    NetworkMachine& co_initialize(std::string hresult);
    NetworkMachine& connection(ConnectionSpec spec);
    NetworkMachine& create_error(std::string hresult, std::optional<std::string> message = std::nullopt);
    NetworkMachine& enum_error(std::string hresult, std::optional<std::string> message = std::nullopt);

    // com.json (when set) and networks.json into `folder`, which VOKTA_SIMULATED_WINDOWS names.
    void write(const std::filesystem::path& folder) const;

private:
    struct Failure {
        std::string hresult;
        std::optional<std::string> message;
    };
    std::optional<std::string> co_initialize_;
    std::vector<ConnectionSpec> connections_;
    std::optional<Failure> create_error_;
    std::optional<Failure> enum_error_;
};

}  // namespace vokta::testing
