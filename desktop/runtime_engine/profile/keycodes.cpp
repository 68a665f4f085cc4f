#include "desktop/runtime_engine/profile/keycodes.hpp"

#include <cstdlib>
#include <utility>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"

namespace vokta::runtime_engine::profile::keycodes {

namespace {

constexpr std::string_view kLogTarget = "vokta_lib::runtime_engine::keycodes";

KeyTable parse_embedded() {
    auto table = parse_table(embedded_document());
    if (!table) {
        VOKTA_LOG_ERROR(kLogTarget, "shared key table parses", {"error", table.error().to_string()});
        log::flush();
        std::abort();
    }
    return std::move(*table);
}

}  // namespace

KeyTable::KeyTable(RawTable table) : buttons_(std::move(table.mouse_buttons)) {
    by_scan_key_.reserve(table.keys.size());
    for (RawKey& key : table.keys) {
        const std::uint16_t scan = scan_key(key.scan, key.e0);
        by_scan_key_.insert_or_assign(scan, std::move(key));
    }
}

const RawKey* KeyTable::find_by_scan_key(std::uint16_t key) const {
    const auto it = by_scan_key_.find(key);
    return it == by_scan_key_.end() ? nullptr : &it->second;
}

const RawButton* KeyTable::find_button(std::uint8_t button) const {
    for (const RawButton& entry : buttons_) {
        if (entry.button == button) {
            return &entry;
        }
    }
    return nullptr;
}

json::Result<KeyTable> parse_table(std::string_view text) {
    auto raw = json::decode_text<RawTable>(text);
    if (!raw) {
        return std::unexpected(std::move(raw.error()));
    }
    return KeyTable(std::move(*raw));
}

const KeyTable& shared_table() {
    static const KeyTable table = parse_embedded();
    return table;
}

}  // namespace vokta::runtime_engine::profile::keycodes
