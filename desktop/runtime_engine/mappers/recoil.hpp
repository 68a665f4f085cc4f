#pragma once
// Recoil compensation keys: the level key steps through the strength levels (the last one is
// off), the fire key starts the aiming mapper's downward drift while aiming is engaged.
#include <cstdint>
#include <vector>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/profile/aiming_mappings.hpp"

namespace vokta::runtime_engine::mappers {

struct RecoilLevels {
    std::vector<std::int32_t> levels;       // at least two; the last is the off level 0
    std::vector<std::int32_t> frequencies;  // as long as `levels`
};

// Trailing zero levels dropped (never the first), [1] for none, then the off level appended;
// frequencies cut or padded with `frequency` to match, then `frequency` appended.
RecoilLevels normalise_recoil_levels(const profile::RecoilMapping& mapping);

bool matches(const rt::KeyEvent& event, const profile::Shortcut& shortcut);

class RecoilMapper {
public:
    RecoilMapper(const profile::RecoilMapping& mapping, context::MapperContext context);

    void on_key_down(const rt::KeyEvent& event);
    void on_key_up(const rt::KeyEvent& event);
    void reset();
    void shutdown();

    [[nodiscard]] context::RecoilLevel level() const;
    // Sets the index when in range and answers the new level; none otherwise.
    std::optional<context::RecoilLevel> set_index(std::int32_t index);
    // One wheel step: below 0 to the next level, otherwise the previous one.
    context::RecoilLevel step(double delta);
    [[nodiscard]] bool scroll_changes_level() const { return enable_scroll_change_level_; }
    [[nodiscard]] const profile::Shortcut& shortcut() const { return shortcut_; }
    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(levels_.size()); }

private:
    profile::Shortcut shortcut_;
    profile::Shortcut fire_shortcut_;
    profile::Position sensitivity_;
    bool override_sensitivity_;
    bool enable_shake_;
    bool enable_scroll_change_level_;
    std::int32_t frequency_;
    std::vector<std::int32_t> levels_;
    std::vector<std::int32_t> frequencies_;
    std::uint32_t index_;
    bool shut_down_ = false;
    context::MapperContext context_;
};
using RecoilCell = fingers::BorrowCell<RecoilMapper>;

}  // namespace vokta::runtime_engine::mappers
