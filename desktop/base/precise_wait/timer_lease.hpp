#pragma once
// The 1 ms system timer period that a latency-sensitive thread holds while it runs. Owners in
// use: "runtime-engine", "hid-session", "app-cursor", "capture-flush".
#include <string>
#include <string_view>

namespace vokta::precise_wait {

// Asks for the 1 ms period; true when granted. A refusal is logged with the owner. Only a thread
// that got true ends the period (end_timer_lease), exactly once.
bool timer_lease(std::string_view owner);
void end_timer_lease();

// The lease for one thread's lifetime: ends the period on destruction when it was granted.
class ScopedTimerLease {
public:
    explicit ScopedTimerLease(std::string_view owner) : granted_(timer_lease(owner)) {}
    ~ScopedTimerLease();
    ScopedTimerLease(const ScopedTimerLease&) = delete;
    ScopedTimerLease& operator=(const ScopedTimerLease&) = delete;

    [[nodiscard]] bool granted() const { return granted_; }

private:
    bool granted_;
};

}  // namespace vokta::precise_wait
