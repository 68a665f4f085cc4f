#include "desktop/runtime_engine/engine_bridge/frame_rect_arg.hpp"

#include <string_view>
#include <tuple>

#include "common/json/decode.hpp"

template <>
struct vokta::json::Record<vokta::runtime_engine::engine_bridge::FrameRectArg> {
    using T = vokta::runtime_engine::engine_bridge::FrameRectArg;
    static constexpr std::string_view name = "FrameRectArg";
    static constexpr auto fields = std::tuple{
        vokta::json::field("x", &T::x),
        vokta::json::field("y", &T::y),
        vokta::json::field("width", &T::width),
        vokta::json::field("height", &T::height),
    };
};

namespace vokta::json {

using runtime_engine::engine_bridge::FrameRectArg;

Result<FrameRectArg> Codec<FrameRectArg>::decode(const Source& source) {
    constexpr std::size_t arity = 4;
    if (source.kind() == Kind::array && source.size() != arity) {
        return std::unexpected(source.invalid_length(source.size(), "struct FrameRectArg with 4 elements"));
    }
    return detail::decode_record<FrameRectArg>(source, {{}, Record<FrameRectArg>::name});
}

Value Codec<FrameRectArg>::encode(const FrameRectArg& rect) { return detail::encode_record(rect); }

}  // namespace vokta::json
