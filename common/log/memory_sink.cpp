#include "common/log/memory_sink.hpp"

namespace vokta::log::testing {

SinkResult MemorySink::write(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    writes_.emplace_back(bytes);
    return {};
}

SinkResult MemorySink::flush() {
    const std::lock_guard lock(mutex_);
    ++flushes_;
    writes_at_last_flush_ = writes_.size();
    return {};
}

std::vector<std::string> MemorySink::writes() const {
    const std::lock_guard lock(mutex_);
    return writes_;
}

std::string MemorySink::text() const {
    const std::lock_guard lock(mutex_);
    std::string joined;
    for (const std::string& write : writes_) joined += write;
    return joined;
}

std::size_t MemorySink::flushes() const {
    const std::lock_guard lock(mutex_);
    return flushes_;
}

std::size_t MemorySink::writes_at_last_flush() const {
    const std::lock_guard lock(mutex_);
    return writes_at_last_flush_;
}

}  // namespace vokta::log::testing
