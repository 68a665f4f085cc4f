#include "platform/timer_period.hpp"

#include "platform/fault_injection.hpp"

namespace vokta::platform {

bool begin_timer_period_1ms() { return !injected_fault(FaultOp::TimerPeriod).has_value(); }

void end_timer_period_1ms() {}

}  // namespace vokta::platform
