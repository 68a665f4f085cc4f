#pragma once
// A JSON text that the writers copy as it stands: a document from a peer that is passed on
// unchanged, with its member order, repeated members and number forms. Kept apart from value.hpp,
// which nearly every file includes, since only a few pass documents on.
#include <cstdint>
#include <string_view>

#include "common/json/value.hpp"

namespace vokta::json {

// The caller has read the text as one JSON value. A verbatim value is only written, never decoded
// (it reads as null).
Value verbatim(std::string_view json_text);

namespace detail {
// The binary subtype that marks a verbatim text; the system makes no other binary values.
inline constexpr std::uint64_t verbatim_subtype = 0x76;
}  // namespace detail

}  // namespace vokta::json
