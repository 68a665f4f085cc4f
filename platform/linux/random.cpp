#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "platform/fault_injection.hpp"

namespace vokta::platform {
namespace {

class GetrandomSource final : public RandomSource {
public:
    Result<void> fill(std::span<std::uint8_t> out) override {
        // getrandom may fill less than asked (large requests, signals); keep going until done.
        while (!out.empty()) {
            if (const auto fault = injected_fault(FaultOp::RandomFill)) {
                if (*fault == EINTR) {
                    continue;
                }
                return std::unexpected(os_error(*fault));
            }
            const ssize_t got = ::getrandom(out.data(), out.size(), 0);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(last_os_error());
            }
            out = out.subspan(static_cast<std::size_t>(got));
        }
        return {};
    }
};

}  // namespace

RandomSource& system_random() {
    static GetrandomSource instance;
    return instance;
}

}  // namespace vokta::platform
