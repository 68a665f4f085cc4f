#include "platform/network_list/machine_files.hpp"

#include "common/json/decode.hpp"
#include "platform/device_nodes/machine_folder.hpp"

namespace {

struct ComFile {
    std::optional<std::string> co_initialize;
};

struct FailureFile {
    std::string hresult;
    std::optional<std::string> message;
};

struct ConnectionFile {
    std::optional<std::string> adapter_id;
    std::optional<std::int32_t> category;
    std::optional<std::string> name;
    std::optional<bool> connected;
    std::optional<std::uint32_t> connectivity;
};

struct NetworksFile {
    std::optional<FailureFile> create_error;
    std::optional<FailureFile> enum_error;
    std::vector<ConnectionFile> connections;
};

}  // namespace

template <>
struct vokta::json::Record<ComFile> {
    static constexpr std::string_view name = "ComFile";
    static constexpr auto fields = std::tuple{field("CoInitializeEx", &ComFile::co_initialize)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<FailureFile> {
    static constexpr std::string_view name = "ComFailure";
    static constexpr auto fields = std::tuple{field("hresult", &FailureFile::hresult),
                                              field("message", &FailureFile::message)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<ConnectionFile> {
    static constexpr std::string_view name = "Connection";
    static constexpr auto fields = std::tuple{
        field("adapter_id", &ConnectionFile::adapter_id),
        field("category", &ConnectionFile::category),
        field("name", &ConnectionFile::name),
        field("connected", &ConnectionFile::connected),
        field("connectivity", &ConnectionFile::connectivity),
    };
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<NetworksFile> {
    static constexpr std::string_view name = "Networks";
    static constexpr auto fields = std::tuple{
        field("create_error", &NetworksFile::create_error),
        field("enum_error", &NetworksFile::enum_error),
        field("connections", &NetworksFile::connections).with_default(),
    };
    static constexpr bool deny_unknown_fields = true;
};

namespace vokta::platform {
namespace {

std::expected<std::optional<ComFailure>, std::string> failure_of(const std::optional<FailureFile>& file,
                                                                 std::string_view member) {
    if (!file) return std::optional<ComFailure>();
    const auto hresult = parse_hresult_text(file->hresult);
    if (!hresult) return std::unexpected(std::string(member) + ": hresult is not 0x and eight hex digits");
    return std::optional<ComFailure>(ComFailure{*hresult, file->message});
}

}  // namespace

std::expected<std::uint32_t, std::string> parse_com_file(std::string_view text) {
    auto file = json::decode_text<ComFile>(text);
    if (!file) return std::unexpected(file.error().to_string());
    if (!file->co_initialize) return std::uint32_t{0};
    const auto hresult = parse_hresult_text(*file->co_initialize);
    if (!hresult) return std::unexpected(std::string("CoInitializeEx: not 0x and eight hex digits"));
    return *hresult;
}

std::expected<MachineNetworks, std::string> parse_networks_file(std::string_view text) {
    auto file = json::decode_text<NetworksFile>(text);
    if (!file) return std::unexpected(file.error().to_string());
    MachineNetworks out;
    auto create = failure_of(file->create_error, "create_error");
    if (!create) return std::unexpected(create.error());
    auto listing = failure_of(file->enum_error, "enum_error");
    if (!listing) return std::unexpected(listing.error());
    out.create_error = std::move(*create);
    out.enum_error = std::move(*listing);
    for (ConnectionFile& connection : file->connections) {
        out.connections.push_back(NetworkConnection{std::move(connection.adapter_id), connection.category,
                                                    std::move(connection.name), connection.connected,
                                                    connection.connectivity});
    }
    return out;
}

}  // namespace vokta::platform
