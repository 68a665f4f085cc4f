#pragma once
// The bridge firmware the installation ships: four flash images, a version file and the flashing
// tool. Everything is looked up on disk at every call, so files that appear or vanish while the
// application runs are seen at the next one.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "common/json/value.hpp"

namespace vokta::firmware {

inline constexpr std::string_view log_target = "vokta_lib::firmware";

// One flash image of the bridge's ESP32.
struct FirmwareSegmentSpec {
    std::string_view name;          // in problem texts, logs and staged file names
    std::string_view default_path;  // relative, forward slashes
    std::uint32_t flash_offset;
    bool esp_image;  // an application image: starts with the image magic and can be retargeted
};

inline constexpr std::uint8_t esp_image_magic = 0xE9;

// In load, report and write order.
inline constexpr std::array<FirmwareSegmentSpec, 4> firmware_segments{{
    {"bootloader", "resources/firmware/vokta-esp32-hid-bootloader.bin", 0x0, true},
    {"partition-table", "resources/firmware/vokta-esp32-hid-partitions.bin", 0x8000, false},
    {"otadata", "resources/firmware/boot_app0.bin", 0xE000, false},
    {"app", "resources/firmware/vokta-esp32-hid-app.bin", 0x10000, true},
}};

inline constexpr std::string_view espflash_override_variable = "VOKTA_ESPFLASH_PATH";
// The flashing tool under this platform's program name: "espflash.exe" on Windows, "espflash" on
// Linux.
extern const std::string espflash_default_path;
inline constexpr std::string_view version_override_variable = "VOKTA_FW_VERSION_PATH";
inline constexpr std::string_view version_default_path = "resources/firmware/vokta-esp32-hid.version";
// A folder holding the images under their default file names.
inline constexpr std::string_view firmware_dir_variable = "VOKTA_FW_DIR";

// A loaded image: the whole file, at least one byte.
struct FirmwareSegment {
    std::filesystem::path source_path;
    std::vector<std::uint8_t> bytes;
    const FirmwareSegmentSpec* spec = nullptr;
};

struct FirmwareBundleReport {
    bool ready = false;                // all four images load and the tool was found
    std::vector<std::string> missing;  // one problem text per image that failed, in table order
    bool espflash_missing = false;
};

// An installed file: the override variable's path, then the resource folder, then the program's
// folder; only existing regular files count.
std::optional<std::filesystem::path> resolve_resource_file(std::optional<std::string_view> override_variable,
                                                           std::string_view relative_path);

// An image: its file name in $VOKTA_FW_DIR when that file exists, else resolve_resource_file.
std::optional<std::filesystem::path> resolve_firmware_file(std::string_view relative_path);

// The flashing tool; it is neither started nor checked here.
std::optional<std::filesystem::path> find_espflash();

// What is wrong with an image's content: "empty:<name>" or "not_an_image:<name>"; nullopt when
// it may be flashed.
std::optional<std::string> segment_problem(const FirmwareSegmentSpec& spec, std::span<const std::uint8_t> bytes);

// The image, or its problem text ("missing:<name>", "unreadable:<name>: <cause>", or a
// segment_problem).
std::expected<FirmwareSegment, std::string> load_segment(const FirmwareSegmentSpec& spec);

FirmwareBundleReport check_bundle();

// check_bundle, with a warning in the log when the bundle is not ready.
FirmwareBundleReport bundle_report();

bool is_available();

json::Value serialize_bundle_report(const FirmwareBundleReport& report);

// The version a version file's bytes name: leading byte-order marks dropped and white space
// trimmed, then 1 to 32 visible ASCII characters; nullopt for anything else.
std::optional<std::string> parse_bundled_version(std::string_view file_bytes);

// The version of the shipped firmware, or nullopt when its file is missing or unusable.
std::optional<std::string> bundled_version();

}  // namespace vokta::firmware

template <>
struct vokta::json::Record<vokta::firmware::FirmwareBundleReport> {
    using T = vokta::firmware::FirmwareBundleReport;
    static constexpr std::string_view name = "FirmwareBundleReport";
    static constexpr auto fields = std::tuple{
        field("ready", &T::ready),
        field("missing", &T::missing),
        field("espflashMissing", &T::espflash_missing),
    };
};
