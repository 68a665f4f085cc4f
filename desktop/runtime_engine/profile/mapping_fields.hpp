#pragma once
// The member lists the mapping records share, in their positional order, for their json::Record
// declarations.
#include <tuple>

#include "common/json/record.hpp"

namespace vokta::runtime_engine::profile::detail {

// id, shortcuts, position: the start of every mapping record.
template <class T>
constexpr auto head_fields() {
    return std::tuple{
        json::field("id", &T::id).with_default(),
        json::field("shortcuts", &T::shortcuts).with_default(),
        json::field("position", &T::position).with_default(),
    };
}

// The head and the main binding.
template <class T>
constexpr auto bound_head_fields() {
    return std::tuple_cat(head_fields<T>(), std::tuple{json::field("shortcut", &T::shortcut).with_default()});
}

// The nine members aiming and free look share.
template <class T>
constexpr auto aiming_area_fields() {
    return std::tuple_cat(bound_head_fields<T>(), std::tuple{
                                                      json::field("radius", &T::radius).with_default(),
                                                      json::field("hasBoundary", &T::has_boundary).with_default(),
                                                      json::field("sensitivity", &T::sensitivity).with_default(),
                                                      json::field("recenterMode", &T::recenter_mode).with_default(),
                                                      json::field("recenterDelay", &T::recenter_delay).with_default(),
                                                  });
}

}  // namespace vokta::runtime_engine::profile::detail
