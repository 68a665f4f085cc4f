#include "desktop/usb/bridge_board/bridge_records.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace vokta::bridge_board {
namespace {

constexpr std::size_t kMaxNameChars = 24;
constexpr std::string_view kDefaultProduct = "Vokta";

bool name_text_ok(std::string_view text) {
    return text.size() <= kMaxNameChars &&
           std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E && c != '|'; });
}

}  // namespace

std::string_view bridge_profile_log_name(BridgeProfile profile) {
    return profile == BridgeProfile::ios ? "Ios" : "Android";
}

std::optional<BridgeUsbName> normalize_bridge_name(std::string_view mfr, std::string_view prod) {
    mfr = common::trim(mfr);
    prod = common::trim(prod);
    if (mfr.empty() && prod.empty()) return BridgeUsbName{"", std::string(kDefaultProduct)};
    if (prod.empty() || !name_text_ok(mfr) || !name_text_ok(prod)) return std::nullopt;
    return BridgeUsbName{std::string(mfr), std::string(prod)};
}

std::optional<BridgeProfile> normalize_bridge_profile(std::string_view profile) {
    profile = common::trim(profile);
    if (profile == "ios") return BridgeProfile::ios;
    if (profile == "android") return BridgeProfile::android;
    return std::nullopt;
}

}  // namespace vokta::bridge_board
