#pragma once
// An OS object as the portable code sees it: an opaque number (a descriptor on Linux, a HANDLE
// on Windows) that only the platform backend interprets.
#include <cstdint>

namespace vokta::platform {

struct NativeHandle {
    std::intptr_t value = -1;

    [[nodiscard]] constexpr bool valid() const { return value >= 0; }
    friend constexpr bool operator==(NativeHandle, NativeHandle) = default;
};

}  // namespace vokta::platform
