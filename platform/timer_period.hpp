#pragma once
// A lease on a 1 ms system timer period, which latency-sensitive loops hold while they run.
// Windows grants it through the multimedia timer; Linux timers are fine-grained already, so
// there it is always granted and costs nothing.
namespace vokta::platform {

// Asks for the 1 ms period; true when granted. Every granted call is paired with one end call.
bool begin_timer_period_1ms();

// Returns a period granted by begin_timer_period_1ms.
void end_timer_period_1ms();

}  // namespace vokta::platform
