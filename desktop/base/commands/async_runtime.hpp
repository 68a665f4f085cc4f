#pragma once
// The task runtime of asynchronous commands: a few workers for the tasks themselves and a larger
// pool for the blocking work they hand off (cloud requests, files, serial ports, USB).
#include <cstddef>
#include <functional>
#include <memory>

namespace vokta::commands {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers = 4, std::size_t blocking_workers = 8);
    ~AsyncRuntime();  // stop()
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Queued in order of arrival; run at the same time as each other. Dropped after stop().
    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> work);

    // Finishes the queued work, then joins every thread. Idempotent.
    void stop();

private:
    struct Pools;
    std::unique_ptr<Pools> pools_;
};

}  // namespace vokta::commands
