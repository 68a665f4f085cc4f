#pragma once
// Mouse raw input has one registration per process. Its three users (the native input worker,
// the mapping window's mouse capture and the input probe) exclude each other when they start:
// each publishes whether it holds raw input through a query set once at setup, and a start asks
// `refusal` for its own kind before it touches any state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace vokta::mapping_capture {

enum class RawInputUser : std::uint8_t { native_input, mapping_capture, probe };

inline constexpr std::string_view raw_input_in_use_by_probe = "raw_input_in_use_by_probe";
inline constexpr std::string_view raw_input_in_use_by_native_input = "raw_input_in_use_by_native_input";
inline constexpr std::string_view raw_input_in_use_by_mapping = "raw_input_in_use_by_mapping";

// Who holds raw input at one moment.
struct RawInputHolders {
    bool native_input = false;     // the native input worker runs
    bool mapping_capture = false;  // the mapping capture's active flag
    bool probe = false;            // the probe's active flag
};

// The refusal code for `starting` given the holders; none when it may start. Native input
// yields to the probe, the mapping capture to native input, and the probe to both others; the
// mapping capture does not look at the probe.
constexpr std::optional<std::string_view> raw_input_refusal(RawInputUser starting, const RawInputHolders& holders) {
    switch (starting) {
        case RawInputUser::native_input:
            if (holders.probe) {
                return raw_input_in_use_by_probe;
            }
            break;
        case RawInputUser::mapping_capture:
            if (holders.native_input) {
                return raw_input_in_use_by_native_input;
            }
            break;
        case RawInputUser::probe:
            if (holders.native_input || holders.mapping_capture) {
                return raw_input_in_use_by_mapping;
            }
            break;
    }
    return std::nullopt;
}

// The process's registry of the three users. A user without a query counts as not holding.
class RawInputUsers {
public:
    using Query = std::function<bool()>;

    void set_query(RawInputUser user, Query query) {
        const std::scoped_lock lock(mutex_);
        queries_[index(user)] = std::move(query);
    }

    [[nodiscard]] bool holds(RawInputUser user) const {
        Query query;
        {
            const std::scoped_lock lock(mutex_);
            query = queries_[index(user)];
        }
        // Called outside the lock: a query may take its own user's locks.
        return query && query();
    }

    [[nodiscard]] RawInputHolders holders() const {
        return {holds(RawInputUser::native_input), holds(RawInputUser::mapping_capture), holds(RawInputUser::probe)};
    }

    [[nodiscard]] std::optional<std::string_view> refusal(RawInputUser starting) const {
        return raw_input_refusal(starting, holders());
    }

private:
    static constexpr std::size_t index(RawInputUser user) { return static_cast<std::size_t>(user); }

    mutable std::mutex mutex_;
    std::array<Query, 3> queries_;
};

}  // namespace vokta::mapping_capture
