#pragma once
// What the engine and the mapper contexts need of the input-to-touch trace: a never-blocking
// handle with an enabled flag, checked before an event is built.
#include <cstdint>
#include <string>

#include "common/json/value.hpp"

namespace vokta::runtime_engine::context {

class IoTraceRecorder {
public:
    virtual ~IoTraceRecorder() = default;
    [[nodiscard]] virtual bool enabled() const = 0;
    virtual void record_touch(std::string name, std::uint64_t owner, json::Value fields) = 0;
};

}  // namespace vokta::runtime_engine::context
