#include "desktop/bridge/firmware/firmware_bundle.hpp"

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/host.hpp"
#include "platform/installed_file.hpp"

namespace vokta::firmware {

namespace fs = std::filesystem;

const std::string espflash_default_path = "resources/tools/espflash" + std::string(platform::program_file_suffix());

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t longest_version = 32;

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) joined += separator;
        joined += text;
    }
    return joined;
}

}  // namespace

std::optional<fs::path> resolve_resource_file(std::optional<std::string_view> override_variable,
                                              std::string_view relative_path) {
    return platform::find_installed_file(override_variable, relative_path, platform::names_regular_file);
}

std::optional<fs::path> resolve_firmware_file(std::string_view relative_path) {
    if (auto folder = platform::path_variable(*platform::env(), firmware_dir_variable)) {
        auto in_folder = *folder / fs::path(relative_path).filename();
        if (platform::names_regular_file(in_folder)) {
            return in_folder;
        }
    }
    return resolve_resource_file(std::nullopt, relative_path);
}

std::optional<fs::path> find_espflash() {
    return resolve_resource_file(espflash_override_variable, espflash_default_path);
}

std::optional<std::string> segment_problem(const FirmwareSegmentSpec& spec, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return "empty:" + std::string(spec.name);
    }
    if (spec.esp_image && bytes.front() != esp_image_magic) {
        return "not_an_image:" + std::string(spec.name);
    }
    return std::nullopt;
}

std::expected<FirmwareSegment, std::string> load_segment(const FirmwareSegmentSpec& spec) {
    auto path = resolve_firmware_file(spec.default_path);
    if (!path) {
        return std::unexpected("missing:" + std::string(spec.name));
    }
    const auto content = platform::read_file(*path);
    if (!content) {
        return std::unexpected("unreadable:" + std::string(spec.name) + ": " + content.error().text);
    }
    FirmwareSegment segment{.source_path = std::move(*path),
                            .bytes = std::vector<std::uint8_t>(content->begin(), content->end()),
                            .spec = &spec};
    if (auto problem = segment_problem(spec, segment.bytes)) {
        return std::unexpected(std::move(*problem));
    }
    return segment;
}

FirmwareBundleReport check_bundle() {
    FirmwareBundleReport report;
    for (const auto& spec : firmware_segments) {
        if (auto segment = load_segment(spec); !segment) {
            report.missing.push_back(std::move(segment.error()));
        }
    }
    report.espflash_missing = !find_espflash().has_value();
    report.ready = report.missing.empty() && !report.espflash_missing;
    return report;
}

FirmwareBundleReport bundle_report() {
    auto report = check_bundle();
    if (!report.ready) {
        VOKTA_LOG_WARN(log_target, "firmware bundle incomplete: the flash button will be unavailable",
                       {"missing", join(report.missing, ", ")}, {"espflash_missing", report.espflash_missing});
    }
    return report;
}

bool is_available() { return check_bundle().ready; }

json::Value serialize_bundle_report(const FirmwareBundleReport& report) { return json::encode(report); }

std::optional<std::string> parse_bundled_version(std::string_view file_bytes) {
    if (!common::is_valid_utf8(file_bytes)) {
        return std::nullopt;
    }
    while (file_bytes.starts_with(byte_order_mark)) {
        file_bytes.remove_prefix(byte_order_mark.size());
    }
    const auto version = common::trim(file_bytes);
    if (version.empty() || version.size() > longest_version) {
        return std::nullopt;
    }
    for (const char ch : version) {
        if (ch < 0x21 || ch > 0x7E) {
            return std::nullopt;
        }
    }
    return std::string(version);
}

std::optional<std::string> bundled_version() {
    const auto path = resolve_resource_file(version_override_variable, version_default_path);
    if (!path) {
        return std::nullopt;
    }
    const auto content = platform::read_file(*path);
    if (!content) {
        return std::nullopt;
    }
    return parse_bundled_version(*content);
}

}  // namespace vokta::firmware
