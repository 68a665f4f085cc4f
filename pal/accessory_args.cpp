#include "pal/accessory_args.hpp"

#include <algorithm>

#include "common/json/decode.hpp"

namespace vokta_pal {

vokta::json::Result<ActivateArgs> decode_activate_args(std::string_view text) {
    auto args = vokta::json::decode_text<ActivateArgs>(text);
    if (args) args->reenum_ms = std::min(args->reenum_ms, kMaxReenumerationMs);
    return args;
}

vokta::json::Result<HidArgs> decode_hid_args(std::string_view text) { return vokta::json::decode_text<HidArgs>(text); }

}  // namespace vokta_pal
