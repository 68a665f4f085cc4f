#pragma once
// Test support: a ByteSink that keeps everything in memory, for tests of code that writes logs.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/log/sink.hpp"

namespace vokta::log::testing {

// Thread-safe; records each write as one entry and counts flushes.
class MemorySink final : public ByteSink {
public:
    SinkResult write(std::string_view bytes) override;
    SinkResult flush() override;

    std::vector<std::string> writes() const;
    // All writes joined.
    std::string text() const;
    std::size_t flushes() const;
    // How many writes had arrived at the last flush.
    std::size_t writes_at_last_flush() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> writes_;
    std::size_t flushes_ = 0;
    std::size_t writes_at_last_flush_ = 0;
};

}  // namespace vokta::log::testing
