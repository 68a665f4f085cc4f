#pragma once
// What a flash run shares between its threads: the board's identity as the flashing tool
// reports it, and the phase record the progress ticker reads. Each is locked only for a single
// copy or update.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::firmware_flash {

using SteadyTime = std::chrono::steady_clock::time_point;

struct IdentityRecord {
    std::optional<std::string> chip;
    std::optional<std::string> crystal;
    std::optional<std::string> flash_size;
    std::optional<std::string> features;
    std::optional<std::string> mac;
    friend bool operator==(const IdentityRecord&, const IdentityRecord&) = default;
};

// Filled from the tool's "key: value" lines, read by the worker at the end of the run.
class BoardIdentity {
public:
    // Stores the value when the key (already trimmed and lower-cased) names one of the five fields.
    void store(std::string_view key, std::string_view value);
    [[nodiscard]] IdentityRecord snapshot() const;

private:
    mutable std::mutex mutex_;
    IdentityRecord record_;
};

struct PhaseRecord {
    SteadyTime started{};
    std::chrono::nanoseconds expected{};
    std::string name;
    float floor = 0.0F;  // 0 to 1; only ever raised within a phase
};

class FlashPhase {
public:
    explicit FlashPhase(PhaseRecord initial) : record_(std::move(initial)) {}
    // The floor becomes the larger of itself and `value`; a value that is not a number changes nothing.
    void raise_floor(float value);
    void switch_to(PhaseRecord next);
    [[nodiscard]] PhaseRecord snapshot() const;

private:
    mutable std::mutex mutex_;
    PhaseRecord record_;
};

}  // namespace vokta::firmware_flash
