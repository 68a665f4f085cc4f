#include "desktop/runtime_engine/mappers/recoil.hpp"

#include <algorithm>
#include <utility>

namespace vokta::runtime_engine::mappers {

RecoilLevels normalise_recoil_levels(const profile::RecoilMapping& mapping) {
    RecoilLevels out;
    out.levels = mapping.levels;
    while (out.levels.size() > 1 && out.levels.back() == 0) {
        out.levels.pop_back();
    }
    if (out.levels.empty()) {
        out.levels.push_back(1);
    }
    out.frequencies = mapping.frequencies;
    out.frequencies.resize(out.levels.size(), mapping.frequency);
    out.levels.push_back(0);
    out.frequencies.push_back(mapping.frequency);
    return out;
}

bool matches(const rt::KeyEvent& event, const profile::Shortcut& shortcut) {
    return event.key_name == shortcut.key_name && event.modifier == shortcut.modifier &&
           event.is_simultaneous == shortcut.is_simultaneous;
}

RecoilMapper::RecoilMapper(const profile::RecoilMapping& mapping, context::MapperContext context)
    : shortcut_(mapping.shortcut),
      fire_shortcut_(mapping.fire_shortcut),
      sensitivity_(mapping.sensitivity),
      override_sensitivity_(mapping.override_sensitivity),
      enable_shake_(mapping.enable_shake),
      enable_scroll_change_level_(mapping.enable_scroll_change_level),
      frequency_(mapping.frequency),
      context_(std::move(context)) {
    RecoilLevels normalised = normalise_recoil_levels(mapping);
    levels_ = std::move(normalised.levels);
    frequencies_ = std::move(normalised.frequencies);
    index_ = size() - 1;
}

context::RecoilLevel RecoilMapper::level() const {
    const std::int32_t level = index_ < levels_.size() ? levels_[index_] : 0;
    const std::int32_t frequency = index_ < frequencies_.size() ? frequencies_[index_] : frequency_;
    return context::RecoilLevel{index_, size(), level, frequency};
}

std::optional<context::RecoilLevel> RecoilMapper::set_index(std::int32_t index) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= size()) {
        return std::nullopt;
    }
    index_ = static_cast<std::uint32_t>(index);
    return level();
}

context::RecoilLevel RecoilMapper::step(double delta) {
    index_ = delta < 0 ? (index_ + 1) % size() : (index_ + size() - 1) % size();
    return level();
}

void RecoilMapper::on_key_down(const rt::KeyEvent& event) {
    if (shut_down_) {
        return;
    }
    if (!shortcut_.key_name.empty() && matches(event, shortcut_)) {
        index_ = (index_ + 1) % size();
        context_.recoil_level_changed(level());
        return;
    }
    if (fire_shortcut_.key_name.empty() || !matches(event, fire_shortcut_) || !context_.aiming_engaged()) {
        return;
    }
    const context::RecoilLevel current = level();
    const double frequency = std::clamp(static_cast<double>(current.frequency), 1.0, 240.0);
    context_.start_recoil(context::RecoilParams{override_sensitivity_,
                                                context::PixelPoint{sensitivity_.x, sensitivity_.y},
                                                static_cast<double>(current.level), 1000.0 / frequency, enable_shake_});
}

void RecoilMapper::on_key_up(const rt::KeyEvent& event) {
    if (!shut_down_ && !fire_shortcut_.key_name.empty() && matches(event, fire_shortcut_)) {
        context_.stop_recoil();
    }
}

void RecoilMapper::reset() { context_.recoil_level_changed(level()); }

void RecoilMapper::shutdown() {
    shut_down_ = true;
    index_ = size() - 1;
}

}  // namespace vokta::runtime_engine::mappers
