#include "desktop/runtime_engine/passthrough/passthrough_keyboard.hpp"

#include <algorithm>
#include <span>

namespace vokta::runtime_engine::passthrough {
namespace {

constexpr std::uint8_t first_modifier = 0xE0;
constexpr std::uint8_t last_modifier = 0xE7;
constexpr std::uint8_t rollover = 6;

bool is_modifier(std::uint8_t usage) { return usage >= first_modifier && usage <= last_modifier; }

std::uint8_t modifier_bit(std::uint8_t usage) { return static_cast<std::uint8_t>(1U << (usage - first_modifier)); }

}  // namespace

vokta::hid::KeyboardReport PassthroughKeyboard::report() const {
    return vokta::hid::keyboard_report(modifiers_, std::span<const std::uint8_t>(keys_.data(), key_count_));
}

std::optional<vokta::hid::KeyboardReport> PassthroughKeyboard::press(std::uint8_t usage) {
    if (is_modifier(usage)) {
        const std::uint8_t bit = modifier_bit(usage);
        if ((modifiers_ & bit) != 0) {
            return std::nullopt;
        }
        modifiers_ = static_cast<std::uint8_t>(modifiers_ | bit);
        return report();
    }
    const std::span<const std::uint8_t> held(keys_.data(), key_count_);
    if (std::ranges::find(held, usage) != held.end() || key_count_ == rollover) {
        return std::nullopt;
    }
    keys_[key_count_] = usage;
    ++key_count_;
    return report();
}

std::optional<vokta::hid::KeyboardReport> PassthroughKeyboard::release(std::uint8_t usage) {
    if (is_modifier(usage)) {
        const std::uint8_t bit = modifier_bit(usage);
        if ((modifiers_ & bit) == 0) {
            return std::nullopt;
        }
        modifiers_ = static_cast<std::uint8_t>(modifiers_ & ~bit);
        return report();
    }
    const auto end = keys_.begin() + key_count_;
    const auto found = std::find(keys_.begin(), end, usage);
    if (found == end) {
        return std::nullopt;
    }
    std::copy(found + 1, end, found);
    --key_count_;
    keys_[key_count_] = 0;
    return report();
}

}  // namespace vokta::runtime_engine::passthrough
