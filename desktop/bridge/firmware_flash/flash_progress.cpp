#include "desktop/bridge/firmware_flash/flash_progress.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace vokta::firmware_flash {

namespace {

using IdentityField = std::optional<std::string> IdentityRecord::*;

constexpr std::array<std::pair<std::string_view, IdentityField>, 5> identity_keys{{
    {"chip type", &IdentityRecord::chip},
    {"crystal frequency", &IdentityRecord::crystal},
    {"flash size", &IdentityRecord::flash_size},
    {"features", &IdentityRecord::features},
    {"mac address", &IdentityRecord::mac},
}};

}  // namespace

void BoardIdentity::store(std::string_view key, std::string_view value) {
    for (const auto& [name, field] : identity_keys) {
        if (name == key) {
            const std::scoped_lock lock(mutex_);
            record_.*field = std::string(value);
            return;
        }
    }
}

IdentityRecord BoardIdentity::snapshot() const {
    const std::scoped_lock lock(mutex_);
    return record_;
}

void FlashPhase::raise_floor(float value) {
    if (std::isnan(value)) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    if (value > record_.floor) {
        record_.floor = value;
    }
}

void FlashPhase::switch_to(PhaseRecord next) {
    const std::scoped_lock lock(mutex_);
    record_ = std::move(next);
}

PhaseRecord FlashPhase::snapshot() const {
    const std::scoped_lock lock(mutex_);
    return record_;
}

}  // namespace vokta::firmware_flash
