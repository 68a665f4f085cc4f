#include "driver-helper/recovery_state.hpp"

#include <system_error>

#include "common/json/decode.hpp"
#include "common/utf8.hpp"
#include "driver-helper/own_folders.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error.hpp"
#include "platform/known_folders.hpp"
#include "platform/plain_file.hpp"

namespace vokta::driver_helper {
namespace {

bool is_link(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
}

std::string error_text(const std::error_code& error) { return platform::os_error(error.value()).text; }

constexpr std::string_view kLinkRefused = "refused: the path is a symbolic link";

// Far more than any recovery state holds.
constexpr std::uint64_t kMaxStateBytes = 4 * 1024 * 1024;

// Creates the folder with its missing parents; a link in its place is refused, so that no
// state is ever written through one.
HelperResult<void> create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (is_link(folder)) {
        return std::unexpected(
            HelperError{"state_io", "create_dir_all " + folder.string() + ": " + std::string(kLinkRefused)});
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        return std::unexpected(HelperError{"state_io", "create_dir_all " + folder.string() + ": " + error_text(error)});
    }
    return {};
}

}  // namespace

std::string format_saved_at(common::SystemTime time) {
    // The clock holds years 1678 to 2262 only, so the six-digit year is "+00" and four digits.
    return "+00" + common::format_rfc3339(time, common::SecondFraction::nanos);
}

std::optional<common::SystemTime> parse_saved_at(std::string_view text) {
    // A six-digit year from 0 to 9999 reads as its four digits; the rest is RFC 3339.
    if (text.size() > 7 && (text[0] == '+' || text[0] == '-') && text[7] == '-') {
        if (text.substr(0, 3) != "+00") return std::nullopt;
        text.remove_prefix(3);
    }
    return common::parse_rfc3339(text);
}

SavedState SavedState::make(const DeviceInterface& original, common::SystemTime now) {
    SavedState state;
    state.saved_at = SavedAt{now};
    state.instance_id = original.instance_id;
    state.original = original;
    return state;
}

namespace bind {

std::string sanitized_component(std::string_view id) {
    std::string name;
    name.reserve(id.size());
    for (std::size_t pos = 0; pos < id.size();) {
        const common::Utf8Char c = common::decode_utf8_char(id, pos);
        const char first = id[pos];
        const bool kept = c.length == 1 &&
                          ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                           (first >= '0' && first <= '9') || first == '.' || first == '_' || first == '-');
        name.push_back(kept ? first : '_');
        pos += c.length == 0 ? 1 : c.length;
    }
    return name;
}

std::string state_file_name(std::string_view instance_id) { return sanitized_component(instance_id) + ".json"; }

HelperResult<std::filesystem::path> state_base() {
    auto base = platform::local_app_data();
    if (!base) base = platform::roaming_app_data();
    if (!base) return std::unexpected(HelperError{"no_appdata", "LOCALAPPDATA / APPDATA not set"});
    return *base;
}

HelperResult<platform::OwnFolder> state_dir() {
    auto base = state_base();
    if (!base) return std::unexpected(std::move(base.error()));
    return open_helper_folder(*base, {}, "state_io");
}

HelperResult<StatePlace> state_file_place(std::string_view instance_id) {
    auto folder = state_dir();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return StatePlace{std::move(*folder), state_file_name(instance_id)};
}

HelperResult<StatePlace> named_state_place(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(HelperError{"state_io", "write " + file.string() + ": not a file name"});
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::absolute(file, error).parent_path();
    auto folder = platform::OwnFolder::open(parent, {});
    if (!folder) {
        return std::unexpected(
            HelperError{"state_io", "create_dir_all " + parent.string() + ": " + folder.error().text});
    }
    return StatePlace{std::move(*folder), name};
}

HelperResult<StatePlace> own_state_place(const std::filesystem::path& file) {
    const HelperError refused = outside_own_folder("--state-file", file);
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    const std::string name = full.filename().string();
    const std::filesystem::path folder = full.parent_path();
    bool plain = !error && !name.empty() && folder.filename() == "driver-helper" &&
                 folder.parent_path().filename() == "Vokta";
    for (const std::filesystem::path& part : full.relative_path()) plain = plain && part != "." && part != "..";
    if (!plain) return std::unexpected(refused);
    const std::filesystem::path base = folder.parent_path().parent_path();
    // With no state base to compare with, the file's own is taken: its levels must still be the helper's.
    if (const auto own = state_base()) {
        std::filesystem::path expected = std::filesystem::absolute(*own, error).lexically_normal();
        if (!expected.has_filename() && expected != expected.root_path()) expected = expected.parent_path();
        if (error || expected != base) return std::unexpected(refused);
    }
    auto opened = open_helper_folder(base, {}, "state_io");
    if (!opened) return std::unexpected(std::move(opened.error()));
    return StatePlace{std::move(*opened), name};
}

HelperResult<std::string> encode_state(const SavedState& state) {
    std::string text = json::to_string_pretty(json::encode(state));
    if (!common::is_valid_utf8(text)) {
        return std::unexpected(HelperError{"state_encode", "a string is not valid UTF-8"});
    }
    return text;
}

HelperResult<void> save_state(const SavedState& state, const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        if (auto created = create_folder(path.parent_path()); !created) return created;
    }
    auto text = encode_state(state);
    if (!text) return std::unexpected(std::move(text.error()));
    // Written without following a link: a link planted in the folder never redirects the write.
    if (auto written = platform::write_file_no_follow(path, *text); !written) {
        return std::unexpected(HelperError{"state_io", "write " + path.string() + ": " + written.error().text});
    }
    return {};
}

HelperResult<void> save_state(const SavedState& state, const StatePlace& place) {
    auto text = encode_state(state);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto written = place.folder.replace_file(place.name, *text); !written) {
        return std::unexpected(HelperError{"state_io", "write " + place.path().string() + ": " + written.error().text});
    }
    return {};
}

HelperResult<SavedState> load_state(const StatePlace& place) {
    const auto content = place.folder.read_file(place.name, kMaxStateBytes);
    if (!content) {
        return std::unexpected(
            HelperError{"state_missing", "read " + place.path().string() + ": " + content.error().text});
    }
    return decode_state(*content);
}

HelperResult<SavedState> decode_state(std::string_view text) {
    auto state = json::decode_text<SavedState>(text);
    if (!state) return std::unexpected(HelperError{"state_decode", state.error().to_string()});
    return std::move(*state);
}

HelperResult<SavedState> load_state(const std::filesystem::path& path) {
    if (is_link(path)) {
        return std::unexpected(
            HelperError{"state_missing", "read " + path.string() + ": " + std::string(kLinkRefused)});
    }
    const auto content = platform::read_file(path);
    if (!content) {
        return std::unexpected(HelperError{"state_missing", "read " + path.string() + ": " + content.error().text});
    }
    return decode_state(*content);
}

}  // namespace bind
}  // namespace vokta::driver_helper

vokta::json::Result<vokta::driver_helper::SavedAt> vokta::json::Codec<vokta::driver_helper::SavedAt>::decode(
    const Source& source) {
    constexpr std::string_view expected = "an ISO 8601 date and time with an offset";
    if (source.kind() != Kind::string) return std::unexpected(source.invalid_type(expected));
    const auto time = vokta::driver_helper::parse_saved_at(source.string());
    if (!time) return std::unexpected(source.invalid_value(expected));
    return vokta::driver_helper::SavedAt{*time};
}

vokta::json::Value vokta::json::Codec<vokta::driver_helper::SavedAt>::encode(
    const vokta::driver_helper::SavedAt& saved_at) {
    return vokta::driver_helper::format_saved_at(saved_at.time);
}
