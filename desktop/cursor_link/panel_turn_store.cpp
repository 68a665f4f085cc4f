#include "desktop/cursor_link/panel_turn_store.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <system_error>

#include "common/exception_text.hpp"
#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "common/text.hpp"
#include "desktop/cursor_link/display_reports.hpp"
#include "desktop/cursor_link/timestamp.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::cursor_link::panel_turn::detail {

// The file as read: any `version` is accepted and ignored.
struct StoredTurns {
    json::Value version;
    std::map<std::string, PanelTurnRecord> entries;
};

}  // namespace vokta::cursor_link::panel_turn::detail

template <>
struct vokta::json::Record<vokta::cursor_link::panel_turn::detail::StoredTurns> {
    using T = vokta::cursor_link::panel_turn::detail::StoredTurns;
    static constexpr std::string_view name = "PanelTurnStore";
    static constexpr auto fields = std::tuple{
        field("version", &T::version).with_default(),
        field("entries", &T::entries).with_default(),
    };
};

namespace vokta::cursor_link::panel_turn {
namespace {

using detail::StoredTurns;

// Every change to the file is a load, a change and a replacement made under this lock, so a
// sweep's record and a forget running together both survive.
std::mutex& file_lock() {
    static std::mutex lock;
    return lock;
}

std::optional<std::int64_t> positive_integer(const json::Value& document, std::string_view key) {
    const auto found = document.find(key);
    if (found == document.end() || !found->is_number_integer()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value == 0 || value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    const auto value = found->get<std::int64_t>();
    return value > 0 ? std::optional(value) : std::nullopt;
}

PanelTurnStore load_unlocked(const std::filesystem::path& folder) {
    platform::sweep_stale_temporaries(folder / kPanelTurnFile);
    const auto bytes = platform::read_file(folder / kPanelTurnFile);
    if (!bytes) return {};
    auto stored = json::decode_text<StoredTurns>(*bytes);
    if (!stored) return {};
    PanelTurnStore store;
    const json::Value& version = stored->version;
    if (version.is_number_unsigned() && version.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
        store.version = static_cast<std::uint32_t>(version.get<std::uint64_t>());
    }
    store.entries = std::move(stored->entries);
    return store;
}

std::optional<std::string> save_unlocked(const std::filesystem::path& folder, const PanelTurnStore& store,
                                         platform::RandomSource& random) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "panel_turn_dir: " + error.message();
    std::string text;
    try {
        json::Value out = json::Value::object();
        out["version"] = store.version;
        out["entries"] = json::encode(store.entries);
        text = json::to_string_pretty(out);
    } catch (...) {
        return "panel_turn_encode: " + common::current_exception_text();
    }
    if (auto written = platform::write_file_atomic(folder / kPanelTurnFile, text, random); !written) {
        return "panel_turn_write: " + written.error().text;
    }
    return std::nullopt;
}

}  // namespace

std::string key_for(std::string_view device_model, std::int64_t native_width, std::int64_t native_height) {
    return std::string(common::trim(device_model)) + "|" + std::to_string(std::min(native_width, native_height)) + "x" +
           std::to_string(std::max(native_width, native_height));
}

std::optional<std::string> store_key(const json::Value& document) {
    if (!document.is_object()) return std::nullopt;
    const auto model = document.find("deviceModel");
    if (model == document.end() || !model->is_string()) return std::nullopt;
    const auto& text = model->get_ref<const std::string&>();
    if (common::trim(text).empty()) return std::nullopt;
    const auto width = positive_integer(document, "nativeWidth");
    const auto height = positive_integer(document, "nativeHeight");
    if (!width || !height) return std::nullopt;
    return key_for(text, *width, *height);
}

PanelTurnStore load(const std::filesystem::path& folder) {
    const std::lock_guard lock(file_lock());
    return load_unlocked(folder);
}

std::optional<std::string> save(const std::filesystem::path& folder, const PanelTurnStore& store,
                                platform::RandomSource& random) {
    const std::lock_guard lock(file_lock());
    return save_unlocked(folder, store, random);
}

Lookup lookup(const AppFiles& files, const json::Value& document) {
    if (!files.app_data_dir) return {};
    const auto key = store_key(document);
    if (!key) return {};
    const PanelTurnStore store = load(*files.app_data_dir);
    const auto found = store.entries.find(*key);
    if (found == store.entries.end()) return {};
    return Lookup{true, found->second.turn};
}

void record(const AppFiles& files, const json::Value& document, std::uint16_t turn, std::string_view session_id) {
    if (!files.app_data_dir) return;
    const auto key = store_key(document);
    if (!key) return;
    if (turn != 0 && turn != 90 && turn != 180 && turn != 270) return;
    const std::string measured_at = now_rfc3339();
    std::optional<std::string> failed;
    {
        const std::lock_guard lock(file_lock());
        PanelTurnStore store = load_unlocked(*files.app_data_dir);
        store.version = 1;
        store.entries.insert_or_assign(*key, PanelTurnRecord{turn, std::string(session_id), measured_at});
        failed = save_unlocked(*files.app_data_dir, store, *files.random);
    }
    if (failed) {
        VOKTA_LOG_WARN(display_diag_target, "panel turn store write failed: " + *failed);
        return;
    }
    VOKTA_LOG_INFO(display_diag_target, "panel turn recorded key=" + *key + " turn=" + std::to_string(turn) +
                                            " session=" + std::string(session_id));
}

std::optional<PanelTurnRecord> get(const AppFiles& files, std::string_view device_model, std::int64_t native_width,
                                   std::int64_t native_height) {
    if (!files.app_data_dir) return std::nullopt;
    PanelTurnStore store = load(*files.app_data_dir);
    const auto found = store.entries.find(key_for(device_model, native_width, native_height));
    if (found == store.entries.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> forget(const AppFiles& files, std::string_view device_model, std::int64_t native_width,
                                  std::int64_t native_height) {
    if (!files.app_data_dir) return std::string("panel_turn_no_app_data_dir");
    const std::lock_guard lock(file_lock());
    PanelTurnStore store = load_unlocked(*files.app_data_dir);
    store.version = 1;
    store.entries.erase(key_for(device_model, native_width, native_height));
    return save_unlocked(*files.app_data_dir, store, *files.random);
}

}  // namespace vokta::cursor_link::panel_turn
