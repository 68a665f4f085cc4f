#pragma once
// The link between the front end and the live test captures (log/testing.hpp): captures
// register here while they live, and every event reaches them whatever the installed filter says.
#include <span>
#include <string_view>

#include "common/log/field.hpp"
#include "common/log/level.hpp"

namespace vokta::log::detail {

// What a capture implements to be handed events.
class CaptureListener {
public:
    virtual ~CaptureListener() = default;
    virtual void record(Level level, std::string_view target, std::string_view message,
                        std::span<const Field> fields) = 0;
};

// A capture joins before its first event and leaves before it goes away.
void add_capture(CaptureListener& capture);
void remove_capture(CaptureListener& capture);

// True while at least one capture lives; cheap enough to ask on every event.
bool capture_listening() noexcept;

// Records the event in every live capture.
void deliver_to_captures(Level level, std::string_view target, std::string_view message, std::span<const Field> fields);

}  // namespace vokta::log::detail
