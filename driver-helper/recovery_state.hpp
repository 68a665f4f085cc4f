#pragma once
// The recovery state: one JSON file per bound interface in the helper's state folder, recording
// the interface as it was before its driver changed, when, and which driver-store package the
// binding installed, so that `restore` can undo it and the desktop side can list it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/codec.hpp"
#include "common/time.hpp"
#include "driver-helper/device_interface.hpp"
#include "driver-helper/helper_error.hpp"
#include "platform/private_folder.hpp"

namespace vokta::driver_helper {

// When a recovery point was taken, written with a six-digit signed year and nanoseconds
// ("+002026-12-14T18:15:28.123456700Z"); any ISO 8601 time with an offset reads back.
struct SavedAt {
    common::SystemTime time{};
    friend bool operator==(const SavedAt&, const SavedAt&) = default;
};

std::string format_saved_at(common::SystemTime time);
std::optional<common::SystemTime> parse_saved_at(std::string_view text);

struct SavedState {
    std::uint32_t schema_version = 1;
    SavedAt saved_at;
    std::string instance_id;
    DeviceInterface original;
    std::optional<std::string> installed_oem_inf;
    std::optional<std::string> generated_inf_path;
    std::optional<json::Value> recovery_metadata;

    // A fresh state of `original` taken at `now`, nothing installed yet.
    static SavedState make(const DeviceInterface& original, common::SystemTime now);
};

namespace bind {

// An id as one file-name component: every character other than an ASCII letter or digit, ".",
// "_" and "-" becomes one "_".
std::string sanitized_component(std::string_view id);

// The sanitized instance id + ".json".
std::string state_file_name(std::string_view instance_id);

// The base folder of the state folder: local application data, else roaming.
HelperResult<std::filesystem::path> state_base();

// The state folder (state_base() + "Vokta/driver-helper"), every level made or checked as the
// helper's own.
HelperResult<platform::OwnFolder> state_dir();

// Where one state file lies: a file name in a folder held open.
struct StatePlace {
    platform::OwnFolder folder;
    std::string name;
    std::filesystem::path path() const { return folder.path() / name; }
};

// The instance's file in the state folder.
HelperResult<StatePlace> state_file_place(std::string_view instance_id);
// A file a caller named, for a run that is not elevated: in its folder, taken as named.
HelperResult<StatePlace> named_state_place(const std::filesystem::path& file);
// A file a caller named, for an elevated run: only a file directly in the state folder, named
// as state_file_place names it (the state base as resolved, else as the path names it, then
// "Vokta" and "driver-helper"), and reached as state_dir() reaches it; any other path, or one
// with "." or "..", is "path_refused".
HelperResult<StatePlace> own_state_place(const std::filesystem::path& file);

// The file's exact text: the state in pretty JSON without a final line break.
HelperResult<std::string> encode_state(const SavedState& state);
// Replaces the file whole, never through a link at its name.
HelperResult<void> save_state(const SavedState& state, const StatePlace& place);
HelperResult<SavedState> load_state(const StatePlace& place);
HelperResult<void> save_state(const SavedState& state, const std::filesystem::path& path);
HelperResult<SavedState> load_state(const std::filesystem::path& path);
// The state from a file's text; errors are the reader's, with line and column.
HelperResult<SavedState> decode_state(std::string_view text);

}  // namespace bind
}  // namespace vokta::driver_helper

template <>
struct vokta::json::Codec<vokta::driver_helper::SavedAt> {
    static Result<vokta::driver_helper::SavedAt> decode(const Source& source);
    static Value encode(const vokta::driver_helper::SavedAt& saved_at);
};

template <>
struct vokta::json::Record<vokta::driver_helper::SavedState> {
    using T = vokta::driver_helper::SavedState;
    static constexpr std::string_view name = "SavedState";
    static constexpr auto fields = std::tuple{
        field("schema_version", &T::schema_version),
        field("saved_at", &T::saved_at),
        field("instance_id", &T::instance_id),
        field("original", &T::original),
        field("installed_oem_inf", &T::installed_oem_inf),
        field("generated_inf_path", &T::generated_inf_path),
        field("recovery_metadata", &T::recovery_metadata).skip_if_none(),
    };
};
