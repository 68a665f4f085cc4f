#include "common/log/log.hpp"

#include <atomic>
#include <memory>
#include <span>

#include "common/log/capture_hub.hpp"
#include "common/log/install.hpp"
#include "common/log/logger.hpp"

namespace vokta::log {
namespace {

// Set once and kept to the end of the process, so readers need no lock and no reference count.
std::atomic<Logger*> g_installed{nullptr};

Logger* installed() noexcept { return g_installed.load(std::memory_order_acquire); }

}  // namespace

bool enabled(Level level, std::string_view target) noexcept {
    if (detail::capture_listening()) return true;
    const Logger* logger = installed();
    return logger != nullptr && logger->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    const std::span<const Field> field_span(fields.begin(), fields.size());
    if (detail::capture_listening()) {
        detail::deliver_to_captures(level, target, message, field_span);
    }
    if (Logger* logger = installed()) logger->write(level, target, message, field_span);
}

void flush() {
    if (Logger* logger = installed()) logger->flush();
}

InstallOutcome install(Config config) {
    auto logger = std::make_unique<Logger>(std::move(config));
    Logger* expected = nullptr;
    if (!g_installed.compare_exchange_strong(expected, logger.get(), std::memory_order_acq_rel)) {
        return InstallOutcome::AlreadyInstalled;
    }
    // Deliberately never freed: other threads may log until the very end of the process.
    (void)logger.release();
    return InstallOutcome::Installed;
}

}  // namespace vokta::log
