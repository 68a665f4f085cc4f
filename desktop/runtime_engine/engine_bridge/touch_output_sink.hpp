#pragma once
// The engine's single exit towards the phone: the finger table hands it every touch report it
// produces, and on iOS targets submits through the session's iOS path. Engine-thread only.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/hid_send_receipt.hpp"

namespace vokta::runtime_engine::engine_bridge {

// The finger table's part of an iOS frame, carried into the trace as it is.
struct IosContactPart {
    std::optional<std::uint8_t> aux_slot;           // auxiliary contact held down in the frame
    std::optional<std::uint8_t> aux_released_slot;  // auxiliary contact the frame lifts
    bool aux_added = false;                         // the auxiliary contact went down in it
    friend bool operator==(const IosContactPart&, const IosContactPart&) = default;
};

struct IosSubmission {
    IosContactPart contacts;
    std::uint64_t session_generation = 0;
    std::uint16_t down_mask = 0;  // bits 0..9: the contacts down once the frame is out
    friend bool operator==(const IosSubmission&, const IosSubmission&) = default;
};

// A receipt when the report was queued, none when it was coalesced into one already waiting,
// or the session's error text.
using IosSubmitOutcome = std::expected<std::optional<HidSendReceipt>, std::string>;

class TouchOutputSink {
public:
    virtual ~TouchOutputSink() = default;

    // An 11-byte single-contact report or a 50-byte ten-contact report; delivery failures stay
    // with the HID session. The bytes are lent for the call (a sink that keeps them copies), so
    // the finger table builds its reports without touching the heap.
    virtual void submit_touch(std::span<const std::uint8_t> report) = 0;
    // Stops the session after a failed iOS submission, if it is still the one of `generation`
    // (or whichever runs, without one).
    virtual void on_ios_failure(std::optional<std::uint64_t> generation) = 0;
    virtual void ios_output_summary(const json::Value& fields) = 0;
    // The running session's generation, or "session_not_running", "ios_profile_not_ready",
    // "ios_session_not_ready".
    virtual std::expected<std::uint64_t, std::string> session_probe() = 0;
    virtual IosSubmitOutcome submit_ios(std::span<const std::uint8_t> report, const IosSubmission& submission) = 0;
};

}  // namespace vokta::runtime_engine::engine_bridge
