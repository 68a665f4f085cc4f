#include "driver-helper/bind.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "common/json/value.hpp"
#include "common/log/log.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "driver-helper/own_folders.hpp"
#include "driver-helper/package_extract.hpp"
#include "driver-helper/recovery_state.hpp"
#include "driver-helper/winusb_inf.hpp"
#include "platform/clock.hpp"
#include "platform/host.hpp"

#include <nlohmann/json.hpp>

namespace vokta::driver_helper::bind {
namespace {

constexpr std::string_view kTarget = "vokta_driver_helper::bind";
constexpr std::string_view kCommandText = "pnputil.exe /add-driver <inf> /install";
constexpr std::size_t kHexDumpLimit = 4096;
constexpr std::int32_t kNoMoreItems = 259;
constexpr std::int32_t kRebootRequired = 3010;

struct NamedExit {
    std::string_view hex;
    std::string_view name;
    std::string_view diagnosis;
};

constexpr std::array<NamedExit, 5> kNamedExits{{
    {"0xE000022F", "ERROR_NO_CATALOG_FOR_OEM_INF", ""},
    {"0xE000023F", "ERROR_NO_AUTHENTICODE_CATALOG", "driver_catalog_not_authenticode_signed"},
    {"0xE000024B", "ERROR_FILE_HASH_NOT_IN_CATALOG", "driver_file_hash_not_in_catalog"},
    {"0x00000103", "ERROR_NO_MORE_ITEMS", "driver_not_applied_or_already_current"},
    {"0x00000BC2", "ERROR_SUCCESS_REBOOT_REQUIRED", "driver_applied_reboot_required"},
}};

const NamedExit* named_exit(std::string_view hex) {
    for (const NamedExit& named : kNamedExits) {
        if (named.hex == hex) return &named;
    }
    return nullptr;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The token as the id kind it is, or nothing: "VID_" + 4 hex digits, "PID_" + 4, "MI_" + 2.
enum class TokenKind { vid, pid, mi, other };
TokenKind token_kind(std::string_view token) {
    const auto digits = [&](std::size_t from) {
        for (std::size_t i = from; i < token.size(); ++i) {
            if (!is_hex(token[i])) return false;
        }
        return true;
    };
    if (token.size() == 8 && token.starts_with("VID_") && digits(4)) return TokenKind::vid;
    if (token.size() == 8 && token.starts_with("PID_") && digits(4)) return TokenKind::pid;
    if (token.size() == 5 && token.starts_with("MI_") && digits(3)) return TokenKind::mi;
    return TokenKind::other;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

json::Value text_or_null(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

// What the run prepared for pnputil, and the files it wrote for it.
struct Prepared {
    std::filesystem::path inf_path;
    std::optional<std::filesystem::path> cat_path;
    std::string interface_guid;
    std::string_view package_source;
    bool signed_cat = false;
    InstallFiles files;
};

// The pnputil outcome while the result is decided.
struct AddDriverRun {
    std::optional<int> exit_code{};
    std::string exit_hex{};
    std::optional<std::string> setupapi_error{};
    std::optional<std::string> diagnosis{};
    PnputilRun output{};
    std::optional<std::string> published_name{};
};

struct BindTarget {
    const command::Bind& request;
    const std::string& hardware_id;
    const std::filesystem::path& state_path;
    const Prepared& prepared;
};

HelperError rejected(const BindTarget& target, const AddDriverRun& run) {
    const std::string exit_code = exit_text(run.exit_code);
    const std::string hex_text = run.exit_code ? "Some(\"" + run.exit_hex + "\")" : "None";
    VOKTA_LOG_WARN(kTarget, "pnputil rejected driver installation", {"exit_code", exit_code},
                   {"exit_code_hex", run.exit_hex}, {"setupapi_error", run.setupapi_error.value_or("")},
                   {"diagnosis", run.diagnosis.value_or("")}, {"stdout", trimmed(run.output.stdout_text)},
                   {"stderr", trimmed(run.output.stderr_text)}, {"inf_path", target.prepared.inf_path.string()},
                   {"state_path", target.state_path.string()});
    json::Value details = json::Value::object();
    details["cat_path"] = target.prepared.cat_path
                              ? json::Value(common::decode_utf8_lossy(target.prepared.cat_path->string()))
                              : json::Value(nullptr);
    details["command"] = std::string(kCommandText);
    details["diagnosis"] = text_or_null(run.diagnosis);
    details["exit_code"] = run.exit_code ? json::Value(*run.exit_code) : json::Value(nullptr);
    details["exit_code_hex"] = run.exit_hex;
    details["hardware_id"] = target.hardware_id;
    details["inf_path"] = common::decode_utf8_lossy(target.prepared.inf_path.string());
    details["instance_id"] = target.request.instance_id;
    details["package_source"] = std::string(target.prepared.package_source);
    details["setupapi_error"] = text_or_null(run.setupapi_error);
    details["signed_cat"] = target.prepared.signed_cat;
    details["state_path"] = common::decode_utf8_lossy(target.state_path.string());
    details["stderr"] = run.output.stderr_text;
    details["stderr_hex"] = hex_dump(run.output.stderr_bytes);
    details["stdout"] = run.output.stdout_text;
    details["stdout_hex"] = hex_dump(run.output.stdout_bytes);
    return HelperError{"pnputil_failed",
                       "pnputil exit code " + exit_code + " (" + hex_text +
                           "); stderr=" + trimmed(run.output.stderr_text),
                       std::move(details)};
}

HelperError reboot_required(const BindTarget& target, const AddDriverRun& run) {
    json::Value details = json::Value::object();
    details["exit_code"] = kRebootRequired;
    details["exit_code_hex"] = run.exit_hex;
    details["hardware_id"] = target.hardware_id;
    details["installed_oem_inf"] = text_or_null(run.published_name);
    details["instance_id"] = target.request.instance_id;
    details["state_path"] = common::decode_utf8_lossy(target.state_path.string());
    return HelperError{"reboot_required", "driver installed; replug the phone or reboot to finish binding",
                       std::move(details)};
}

// Records the published name in the recovery state, when one was read.
HelperResult<void> record_published_name(SavedState& state, const StatePlace& place,
                                         const std::optional<std::string>& published_name) {
    if (!published_name) return {};
    state.installed_oem_inf = published_name;
    return save_state(state, place);
}

HelperResult<Prepared> prepare_package(const command::Bind& request, platform::OwnFolder scratch,
                                       const std::string& hardware_id, const BindPorts& ports) {
    if (request.package_zip) {
        // A real run installs only the very bytes the desktop verified.
        if (!request.dry_run && !request.package_sha256) {
            return std::unexpected(HelperError{"package_sha256_mismatch",
                                               "package.zip is installed only with the SHA-256 of its verified plan "
                                               "(--package-sha256)"});
        }
        auto extracted = extract_package(*request.package_zip, scratch, hardware_id, request.package_sha256);
        if (!extracted) return std::unexpected(std::move(extracted.error()));
        VOKTA_LOG_INFO(kTarget, "driver package extracted for install", {"package_zip", *request.package_zip},
                       {"inf_path", extracted->inf_path.string()}, {"cat_path", extracted->cat_path.string()});
        return Prepared{extracted->inf_path, extracted->cat_path, "", "package_zip", true, std::move(extracted->files)};
    }
    auto generated = generate_inf(scratch, hardware_id, request.manufacturer, request.product, request.interface_guid,
                                  ports.random());
    if (!generated) return std::unexpected(std::move(generated.error()));
    VOKTA_LOG_INFO(kTarget, "driver INF generated", {"inf_path", generated->inf_path.string()},
                   {"interface_guid", generated->interface_guid});
    return Prepared{
        generated->inf_path, std::nullopt, generated->interface_guid,
        "generated",         false,        InstallFiles{std::move(scratch), {std::move(generated->written)}}};
}

// The scratch folder: the instance's own below the helper's folder, or, in a run that is not
// elevated, the one the caller named.
HelperResult<platform::OwnFolder> scratch_folder(const command::Bind& request, bool elevated) {
    if (!request.scratch_dir) return scratch_dir(request.instance_id);
    if (elevated) return std::unexpected(refused_in_elevated_run("--scratch-dir"));
    return open_named_folder(*request.scratch_dir, "inf_io");
}

HelperResult<StatePlace> state_place(const command::Bind& request, bool elevated) {
    if (!request.state_file) return state_file_place(request.instance_id);
    if (elevated) return std::unexpected(refused_in_elevated_run("--state-file"));
    return named_state_place(*request.state_file);
}

// What pnputil read may not have been the written files: the package it added is taken out again
// (or, when that fails, recorded for `restore`), and the bind fails.
HelperError files_changed_during_run(HelperError changed, const std::optional<std::string>& published,
                                     SavedState& state, const StatePlace& place, const BindPorts& ports) {
    VOKTA_LOG_WARN(kTarget, "driver files changed while pnputil ran", {"error", changed.message},
                   {"installed_oem_inf", published.value_or("")});
    if (!published) return changed;
    const auto undone = ports.pnputil({"/delete-driver", *published, "/uninstall", "/force"}, kPnputilRemoveLimit);
    if (undone && undone->exit_code == 0) {
        changed.message += "; the package pnputil added as " + *published + " was removed again";
        return changed;
    }
    (void)record_published_name(state, place, published);
    changed.message += "; pnputil added it as " + *published + ", which could not be removed: restore it";
    json::Value details = json::Value::object();
    details["installed_oem_inf"] = *published;
    details["state_path"] = common::decode_utf8_lossy(place.path().string());
    changed.details = std::move(details);
    return changed;
}

}  // namespace

std::optional<std::string> select_hardware_id(const DeviceInterface& interface) {
    struct Tokens {
        std::optional<std::string> vid, pid, mi;
        bool exactly_vid_pid = false;
    };
    std::vector<Tokens> considered;
    for (const std::string& raw : interface.hardware_ids) {
        const std::string id = ascii_upper(common::trim(raw));
        const std::size_t slash = id.find('\\');
        if (slash == std::string::npos || id.find('\\', slash + 1) != std::string::npos) continue;
        if (id.substr(0, slash) != "USB") continue;
        Tokens tokens;
        std::vector<TokenKind> kinds;
        std::string_view rest = std::string_view(id).substr(slash + 1);
        while (true) {
            const std::size_t amp = rest.find('&');
            const std::string_view token = rest.substr(0, amp);
            const TokenKind kind = token_kind(token);
            kinds.push_back(kind);
            if (kind == TokenKind::vid) tokens.vid = std::string(token);
            if (kind == TokenKind::pid) tokens.pid = std::string(token);
            if (kind == TokenKind::mi) tokens.mi = std::string(token);
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
        tokens.exactly_vid_pid = kinds.size() == 2 && kinds[0] == TokenKind::vid && kinds[1] == TokenKind::pid;
        considered.push_back(std::move(tokens));
    }
    for (const Tokens& tokens : considered) {
        if (tokens.vid && tokens.pid && tokens.mi) return "USB\\" + *tokens.vid + "&" + *tokens.pid + "&" + *tokens.mi;
    }
    if (interface.is_composite_parent || interface.safety_flags.is_composite_parent) return std::nullopt;
    for (const Tokens& tokens : considered) {
        if (tokens.exactly_vid_pid) return "USB\\" + *tokens.vid + "&" + *tokens.pid;
    }
    return std::nullopt;
}

std::string exit_code_hex(std::int32_t exit_code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto value = static_cast<std::uint32_t>(exit_code);
    std::string out = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
    return out;
}

std::optional<std::string> pnputil_error_name(std::string_view exit_hex) {
    const NamedExit* named = named_exit(exit_hex);
    if (!named) return std::nullopt;
    return std::string(named->name);
}

std::optional<std::string> pnputil_diagnosis(std::string_view exit_hex, bool signed_package) {
    const NamedExit* named = named_exit(exit_hex);
    if (!named) return std::nullopt;
    if (named->diagnosis.empty()) {
        return signed_package ? "driver_package_missing_catalog" : "unsigned_generated_inf_missing_catalog";
    }
    return std::string(named->diagnosis);
}

std::optional<std::string> parse_published_name(std::string_view stdout_text) {
    for (std::size_t start = 0; start <= stdout_text.size();) {
        const std::size_t end = stdout_text.find('\n', start);
        std::string_view line = stdout_text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                        : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t oem = ascii_lower(line).find("oem");
        if (oem != std::string::npos) {
            std::string_view piece = line.substr(oem);
            const std::size_t inf = piece.find(".inf");
            if (inf != std::string_view::npos) piece = piece.substr(0, inf + 4);
            for (std::size_t i = 0; i < piece.size(); ++i) {
                if (is_space(piece[i])) {
                    piece = piece.substr(0, i);
                    break;
                }
            }
            const std::string folded = ascii_lower(piece);
            if (folded.size() >= 4 && folded.ends_with(".inf") && folded.starts_with("oem")) return std::string(piece);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

bool stdout_reports_device(std::string_view stdout_text, std::string_view instance_id) {
    return parse_published_name(stdout_text).has_value() &&
           ascii_lower(stdout_text).find(ascii_lower(instance_id)) != std::string::npos;
}

std::string hex_dump(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t shown = std::min(bytes.size(), kHexDumpLimit);
    std::string out;
    out.reserve(shown * 2 + 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
    if (bytes.size() > kHexDumpLimit) out += "...";
    return out;
}

std::optional<DeviceInterface> verify_winusb(std::string_view instance_id, const BindPorts& ports) {
    for (int attempt = 0; attempt < kVerifyLookups; ++attempt) {
        if (attempt > 0) ports.sleep(kVerifyPause);
        auto found = enumerate::find_by_instance_id(instance_id, ports.open_nodes);
        if (!found) {
            VOKTA_LOG_INFO(kTarget, "post-pnputil verification could not inspect interface yet", {"attempt", attempt},
                           {"error_code", found.error().code}, {"error", found.error().message});
            continue;
        }
        if (equals_ignoring_case(found->current_service.value_or(""), "WinUSB") || found->safety_flags.already_winusb) {
            return std::move(*found);
        }
        VOKTA_LOG_INFO(kTarget, "post-pnputil verification has not observed WinUSB yet", {"attempt", attempt},
                       {"current_service", found->current_service.value_or("")},
                       {"current_inf", found->current_inf.value_or("")});
    }
    return std::nullopt;
}

HelperResult<BindOutcome> bind_interface(const command::Bind& request, const BindPorts& ports) {
    VOKTA_LOG_INFO(kTarget, "driver bind requested", {"instance_id", request.instance_id}, {"dry_run", request.dry_run},
                   {"has_recovery_metadata", request.recovery_metadata.has_value()},
                   {"package_zip", request.package_zip.value_or("")});
    const bool elevated = ports.elevated();
    if (!request.dry_run && !elevated) {
        return std::unexpected(HelperError{"not_elevated", "bind requires the helper to run as " +
                                                               std::string(platform::elevated_privilege_name())});
    }
    auto found = enumerate::find_by_instance_id(request.instance_id, ports.open_nodes);
    if (!found) return std::unexpected(std::move(found.error()));
    const DeviceInterface& interface = *found;
    if (interface.recommendation == InterfaceRecommendation::Locked) {
        return std::unexpected(
            HelperError{"locked_target", "device " + request.instance_id + " is locked by safety policy"});
    }
    const auto hardware_id = select_hardware_id(interface);
    if (!hardware_id) {
        return std::unexpected(HelperError{"no_supported_hwid", "device " + request.instance_id +
                                                                    " does not expose a supported hardware id"});
    }
    auto scratch = scratch_folder(request, elevated);
    if (!scratch) return std::unexpected(std::move(scratch.error()));
    auto place = state_place(request, elevated);
    if (!place) return std::unexpected(std::move(place.error()));
    const std::filesystem::path state_path = place->path();
    VOKTA_LOG_INFO(kTarget, "driver bind target resolved", {"instance_id", request.instance_id},
                   {"hardware_id", *hardware_id}, {"current_service", interface.current_service.value_or("")},
                   {"current_inf", interface.current_inf.value_or("")}, {"scratch_dir", scratch->path().string()},
                   {"state_path", state_path.string()});

    SavedState state = SavedState::make(interface, platform::system_wall_clock().now());
    if (request.recovery_metadata) {
        auto metadata = json::parse(*request.recovery_metadata);
        if (!metadata) {
            return std::unexpected(
                HelperError{"recovery_metadata_invalid", "invalid metadata JSON: " + metadata.error().to_string()});
        }
        state.recovery_metadata = std::move(*metadata);
    }
    const auto prepared = prepare_package(request, std::move(*scratch), *hardware_id, ports);
    if (!prepared) return std::unexpected(prepared.error());
    state.generated_inf_path = common::decode_utf8_lossy(prepared->inf_path.string());
    // A dry run never replaces the recovery point of a driver that is still installed.
    const auto earlier = request.dry_run ? load_state(*place) : HelperResult<SavedState>();
    if (request.dry_run && earlier && earlier->installed_oem_inf) {
        VOKTA_LOG_WARN(kTarget, "dry run left the recovery state of an installed driver in place",
                       {"state_path", state_path.string()}, {"installed_oem_inf", *earlier->installed_oem_inf});
    } else if (auto saved = save_state(state, *place); !saved) {
        return std::unexpected(std::move(saved.error()));
    }

    BindOutcome outcome{
        .instance_id = request.instance_id,
        .generated_inf_path = *state.generated_inf_path,
        .generated_cat_path = prepared->cat_path
                                  ? std::optional<std::string>(common::decode_utf8_lossy(prepared->cat_path->string()))
                                  : std::nullopt,
        .signed_cat = prepared->signed_cat,
        .installed_oem_inf = std::nullopt,
        .interface_guid = prepared->interface_guid,
        .state_file = common::decode_utf8_lossy(state_path.string()),
        .original = interface,
        .dry_run = request.dry_run,
    };
    if (request.dry_run) return outcome;

    VOKTA_LOG_INFO(kTarget, "driver recovery state saved before pnputil", {"state_path", state_path.string()},
                   {"inf_path", prepared->inf_path.string()});
    // pnputil reads the files by their path: they must still be the ones written and checked,
    // right before it runs and again once it is done.
    if (auto unchanged = check_unchanged(prepared->files); !unchanged) return std::unexpected(unchanged.error());
    VOKTA_LOG_INFO(kTarget, "running pnputil", {"command", kCommandText}, {"inf_path", prepared->inf_path.string()},
                   {"package_source", prepared->package_source});
    auto output = ports.pnputil({"/add-driver", prepared->inf_path.string(), "/install"}, kPnputilAddLimit);
    if (!output) return std::unexpected(HelperError{"pnputil_spawn", "spawn pnputil failed: " + output.error()});
    if (auto unchanged = check_unchanged(prepared->files); !unchanged) {
        return std::unexpected(files_changed_during_run(
            std::move(unchanged.error()), parse_published_name(output->stdout_text), state, *place, ports));
    }

    AddDriverRun run{.exit_code = output->exit_code, .output = std::move(*output)};
    run.exit_hex = run.exit_code ? exit_code_hex(*run.exit_code) : "";
    run.setupapi_error = run.exit_code ? pnputil_error_name(run.exit_hex) : std::nullopt;
    run.diagnosis = run.exit_code ? pnputil_diagnosis(run.exit_hex, prepared->signed_cat || prepared->cat_path)
                                  : std::nullopt;
    run.published_name = parse_published_name(run.output.stdout_text);
    VOKTA_LOG_INFO(kTarget, "pnputil finished", {"exit_code", exit_text(run.exit_code)},
                   {"exit_code_hex", run.exit_hex}, {"setupapi_error", run.setupapi_error.value_or("")},
                   {"diagnosis", run.diagnosis.value_or("")}, {"stdout", trimmed(run.output.stdout_text)},
                   {"stderr", trimmed(run.output.stderr_text)});

    const BindTarget target{request, *hardware_id, state_path, *prepared};
    const bool ambiguous = run.exit_code == kNoMoreItems || run.exit_code == kRebootRequired;
    if (run.exit_code != 0 && !ambiguous) return std::unexpected(rejected(target, run));
    if (ambiguous) {
        const bool reported = stdout_reports_device(run.output.stdout_text, request.instance_id);
        const std::string oem = run.published_name.value_or("");
        if (const auto verified = verify_winusb(request.instance_id, ports)) {
            VOKTA_LOG_WARN(kTarget, "pnputil returned a non-success code, but post-install verification found WinUSB",
                           {"exit_code", *run.exit_code}, {"exit_code_hex", run.exit_hex},
                           {"current_service", verified->current_service.value_or("")},
                           {"current_inf", verified->current_inf.value_or("")}, {"installed_oem_inf", oem});
        } else if (reported) {
            VOKTA_LOG_WARN(kTarget, "pnputil returned ERROR_NO_MORE_ITEMS, but stdout reports this device was updated",
                           {"exit_code", *run.exit_code}, {"exit_code_hex", run.exit_hex}, {"installed_oem_inf", oem});
        } else if (run.exit_code == kRebootRequired) {
            VOKTA_LOG_WARN(kTarget, "pnputil returned ERROR_SUCCESS_REBOOT_REQUIRED; target not yet on WinUSB",
                           {"exit_code", *run.exit_code}, {"exit_code_hex", run.exit_hex}, {"installed_oem_inf", oem});
            if (auto saved = record_published_name(state, *place, run.published_name); !saved) {
                return std::unexpected(std::move(saved.error()));
            }
            return std::unexpected(reboot_required(target, run));
        } else {
            return std::unexpected(rejected(target, run));
        }
    }
    if (auto saved = record_published_name(state, *place, run.published_name); !saved) {
        return std::unexpected(std::move(saved.error()));
    }
    outcome.installed_oem_inf = run.published_name;
    return outcome;
}

}  // namespace vokta::driver_helper::bind
