#pragma once
// Which device holds which key (or mouse button): a press counts once however many devices
// hold the key, repeats and releases of keys held before tracking began are filtered out.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/native_input_desktop.hpp"

namespace vokta::native_input {

enum class Transition : std::uint8_t { press, repeat, release, suppressed, unmatched };

template <class Code>
class HeldSets {
public:
    Transition transition(platform::InputDevice device, Code code, bool down) {
        if (held_at_capture_.contains(code)) {
            if (!down) {
                held_at_capture_.erase(code);
            }
            return Transition::suppressed;
        }
        if (down) {
            if (!down_.insert({device, code}).second) {
                return Transition::repeat;
            }
            return counts_[code]++ == 0 ? Transition::press : Transition::repeat;
        }
        if (down_.erase({device, code}) == 0) {
            return Transition::unmatched;
        }
        const auto count = counts_.find(code);
        if (count == counts_.end() || count->second < 2) {
            if (count != counts_.end()) {
                counts_.erase(count);
            }
            return Transition::release;
        }
        --count->second;
        return Transition::repeat;
    }

    // Tracking starts afresh; the codes held now are ignored until they are pressed again.
    void restart(const std::vector<Code>& held_now) {
        down_.clear();
        counts_.clear();
        held_at_capture_ = std::set<Code>(held_now.begin(), held_now.end());
    }

    void clear() { restart({}); }

    // The codes this device holds, in ascending order.
    [[nodiscard]] std::vector<Code> held_by(platform::InputDevice device) const {
        std::vector<Code> codes;
        for (auto it = down_.lower_bound({device, Code{}}); it != down_.end() && it->first == device; ++it) {
            codes.push_back(it->second);
        }
        return codes;
    }

    [[nodiscard]] bool empty() const { return down_.empty() && counts_.empty() && held_at_capture_.empty(); }

private:
    std::set<std::pair<platform::InputDevice, Code>> down_;
    std::map<Code, std::uint32_t> counts_;
    std::set<Code> held_at_capture_;
};

using KeySets = HeldSets<std::uint16_t>;
using ButtonSets = HeldSets<std::uint8_t>;

}  // namespace vokta::native_input
