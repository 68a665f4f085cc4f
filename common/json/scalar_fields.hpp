#pragma once
// A small map object of scalar members held inline: numbers, booleans, null and texts that are
// constants of the program (referenced, never copied). Building one never allocates, so a
// real-time thread can hand it to another thread, which makes the JSON from it there.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json/value.hpp"

namespace vokta::json {

class Scalar {
public:
    constexpr Scalar() = default;
    constexpr Scalar(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): a member value
    constexpr Scalar(bool value) : kind_(Kind::boolean) { as_.boolean = value; }  // NOLINT
    template <std::signed_integral I>
    constexpr Scalar(I value) : kind_(Kind::signed_int) {  // NOLINT
        as_.signed_int = value;
    }
    template <std::unsigned_integral U>
        requires(!std::same_as<U, bool>)
    constexpr Scalar(U value) : kind_(Kind::unsigned_int) {  // NOLINT
        as_.unsigned_int = value;
    }
    template <std::floating_point F>
    constexpr Scalar(F value) : kind_(Kind::floating) {  // NOLINT
        as_.floating = static_cast<double>(value);
    }
    // The text is only referenced: a literal or another constant of the program.
    constexpr Scalar(const char* text) : Scalar(std::string_view(text)) {}  // NOLINT
    constexpr Scalar(std::string_view text)  // NOLINT
        : length_(static_cast<std::uint32_t>(text.size())), kind_(Kind::constant_text) {
        as_.text = text.data();
    }

    // The JSON value; a floating value that is not finite is null.
    [[nodiscard]] Value to_value() const;

private:
    enum class Kind : std::uint8_t { null, boolean, signed_int, unsigned_int, floating, constant_text };
    union {
        bool boolean;
        std::int64_t signed_int;
        std::uint64_t unsigned_int;
        double floating;
        const char* text;
    } as_{};
    std::uint32_t length_ = 0;  // 16 bytes in all: a trace record holds a dozen of these
    Kind kind_ = Kind::null;
};

static_assert(sizeof(Scalar) == 16);

class ScalarFields {
public:
    // Sized for the engine's largest event; every slot of the trace channel holds this many.
    static constexpr std::size_t capacity = 10;

    struct Member {
        const char* key = "";  // a literal
        Scalar value;
    };

    ScalarFields() = default;
    // More members than the capacity do not compile; of repeated keys the last one wins.
    template <std::size_t N>
    ScalarFields(const Member (&members)[N]) : size_(N) {  // NOLINT(google-explicit-constructor)
        static_assert(N <= capacity, "more trace fields than ScalarFields holds");
        for (std::size_t i = 0; i < N; ++i) {
            members_[i] = members[i];
        }
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    // Sets each member in the map object `object`, replacing a key it has already.
    void merge_into(Value& object) const;
    // The members as a map object, keys in byte order.
    [[nodiscard]] Value to_map() const;
    // The members in the order given; a repeated key keeps its first place and its last value.
    [[nodiscard]] Value to_value() const;

private:
    std::array<Member, capacity> members_{};
    std::size_t size_ = 0;
};

}  // namespace vokta::json
