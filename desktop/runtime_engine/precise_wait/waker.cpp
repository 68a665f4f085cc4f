#include "desktop/runtime_engine/precise_wait/waker.hpp"

namespace vokta::runtime_engine::precise_wait {

void Waker::wake() const {
    if (event_) {
        (void)event_->signal();
    }
}

}  // namespace vokta::runtime_engine::precise_wait
