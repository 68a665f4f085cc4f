#pragma once
// A destination of log bytes (a file, a queue, a filtering stage). Failures come back as a
// text instead of an exception: a log write must never take the program down.
#include <expected>
#include <string>
#include <string_view>

namespace vokta::log {

// Success, or the reason the bytes did not arrive.
using SinkResult = std::expected<void, std::string>;

class ByteSink {
public:
    virtual ~ByteSink() = default;

    virtual SinkResult write(std::string_view bytes) = 0;
    virtual SinkResult flush() = 0;
};

}  // namespace vokta::log
