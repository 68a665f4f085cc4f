#include "desktop/base/precise_wait/waker.hpp"

namespace vokta::precise_wait {

void Waker::wake() const {
    if (event_) {
        (void)event_->signal();
    }
}

}  // namespace vokta::precise_wait
