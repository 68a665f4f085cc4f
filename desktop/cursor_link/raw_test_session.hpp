#pragma once
// The running raw-coordinate test as the rest of the cursor link sees it: the phone's last
// readiness report. Held under the `raw_test` lock of the shared state.
#include <cstdint>

namespace vokta::cursor_link {

struct RawTestSession {
    std::uint32_t ready_seq = 0;
    std::int32_t ready_display_id = 0;
};

}  // namespace vokta::cursor_link
