#pragma once
// Numeric conversions that never wrap and never hit undefined behaviour: a value the target
// type cannot hold becomes the nearest value it can.
#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

namespace vokta::common {

template <class T>
concept SaturatingArithmetic = (std::integral<T> || std::floating_point<T>) && !std::same_as<std::remove_cv_t<T>, bool>;

// Integer to integer: clamped to the target's range. Floating to integer: truncated towards
// zero, then clamped (±infinity to the bounds, NaN to 0). To a floating type: a plain
// conversion, which rounds instead of wrapping.
template <SaturatingArithmetic To, SaturatingArithmetic From>
constexpr To saturating_cast(From value) noexcept {
    using Limits = std::numeric_limits<To>;
    if constexpr (std::floating_point<To>) {
        return static_cast<To>(value);
    } else if constexpr (std::integral<From>) {
        if (std::cmp_less(value, Limits::min())) return Limits::min();
        if (std::cmp_greater(value, Limits::max())) return Limits::max();
        return static_cast<To>(value);
    } else {
        if (value != value) return To{0};  // NaN
        // 2^digits, one above the top of the range; exact in binary floating point, whereas
        // converting max() itself may round up and let an out-of-range value slip through.
        constexpr From above_max = static_cast<From>(Limits::max() / 2 + 1) * From{2};
        if (value >= above_max) return Limits::max();
        if (value <= static_cast<From>(Limits::min())) return Limits::min();
        return static_cast<To>(value);
    }
}

}  // namespace vokta::common
