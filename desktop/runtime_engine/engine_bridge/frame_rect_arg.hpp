#pragma once
// The rectangle argument of the engine's frame command, in CSS pixels of the mapping surface.
// Read from {"x", "y", "width", "height"} (each a number, required once, other keys ignored) or
// from [x, y, width, height]; errors name "struct FrameRectArg".
#include "common/json/source.hpp"
#include "common/json/value.hpp"

namespace vokta::runtime_engine::engine_bridge {

struct FrameRectArg {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const FrameRectArg&, const FrameRectArg&) = default;
};

}  // namespace vokta::runtime_engine::engine_bridge

namespace vokta::json {

template <class T>
struct Codec;

// A codec of its own because an array of any length but four is refused with the expectation
// "struct FrameRectArg with 4 elements", too long ones included.
template <>
struct Codec<runtime_engine::engine_bridge::FrameRectArg> {
    static Result<runtime_engine::engine_bridge::FrameRectArg> decode(const Source& source);
    static Value encode(const runtime_engine::engine_bridge::FrameRectArg& rect);
};

}  // namespace vokta::json
