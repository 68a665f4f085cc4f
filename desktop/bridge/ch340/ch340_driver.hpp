#pragma once
// The USB-serial chip of the bridge may be one of WCH's (CH340 and its relatives), for which
// Windows needs the chip maker's driver: whether such a chip is present and working, where the
// shipped driver installer is, and starting it with administrator rights.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/device_setup/device_list.hpp"

namespace vokta::ch340 {

inline constexpr std::string_view log_target = "vokta_lib::ch340::win";

inline constexpr std::string_view installer_override_variable = "VOKTA_CH340_PATH";
inline constexpr std::string_view installer_default_path = "resources/drivers/ch340/CH341SER.EXE";
// The installer's expected SHA-256, shipped in the application's resource folder.
inline constexpr std::string_view installer_digest_path = "resources/drivers/ch340/CH341SER.EXE.sha256";

// "ok", "needs_install" or "absent".
enum class Ch340DriverStatus : std::uint8_t { Ok, NeedsInstall, Absent };

std::string_view status_text(Ch340DriverStatus status);

// The status of a device list: a WCH device with a problem (or an unreadable status) wins over
// working ones, whatever the order.
Ch340DriverStatus driver_status(std::span<const platform::PresentDevice> devices);

// The status of the machine's devices; "absent" when the device list cannot be read.
Ch340DriverStatus detect_driver();

// A file that starts with the "MZ" signature of a Windows program.
bool looks_like_executable(const std::filesystem::path& path);

// The installer: $VOKTA_CH340_PATH, the resource folder, then the program's folder; the first
// that looks like a Windows program.
std::optional<std::filesystem::path> installer_path();

using Sha256 = std::array<std::uint8_t, 32>;

// A digest file's content: 64 hexadecimal digits, optionally followed by white space and a file
// name (the form sha256sum writes), surrounding white space ignored.
std::optional<Sha256> parse_digest(std::string_view text);

// The expected digest of the installer, read from the resource folder only: an override or a
// copy next to the program could come from whoever placed the installer there.
std::optional<Sha256> expected_installer_digest();

std::optional<Sha256> file_sha256(const std::filesystem::path& path);

// Starts the installer elevated after checking its digest, and does not wait for it. Errors:
// "installer_not_bundled", "installer_unverified" (no usable expected digest or the file cannot
// be hashed), "installer_hash_mismatch", "uac_cancelled", "launch_failed".
std::expected<void, std::string> launch_installer();

}  // namespace vokta::ch340
