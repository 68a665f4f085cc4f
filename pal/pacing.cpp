#include "pal/pacing.hpp"

#include <thread>

namespace vokta_pal {

void Pacing::pause(std::chrono::milliseconds duration) const {
    if (sleep) {
        sleep(duration);
    } else {
        std::this_thread::sleep_for(duration);
    }
}

}  // namespace vokta_pal
