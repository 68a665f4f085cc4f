#include "desktop/input/mapping_capture/capture_services.hpp"

#include <system_error>
#include <thread>

#include "platform/thread_name.hpp"

namespace vokta::mapping_capture {

double wall_clock_ms(const platform::WallClock& wall) {
    const std::chrono::duration<double, std::milli> since = wall.now().time_since_epoch();
    return since.count() > 0.0 ? since.count() : 0.0;
}

std::expected<std::thread, std::string> spawn_thread(const CaptureServices& services, std::string name,
                                                     std::function<void()> body) {
    if (services.spawn) {
        return services.spawn(std::move(name), std::move(body));
    }
    try {
        return std::thread([name = std::move(name), body = std::move(body)] {
            (void)platform::set_current_thread_name(name);
            body();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace vokta::mapping_capture
