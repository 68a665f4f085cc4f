#pragma once
// Follows what the worker has put on the phone (keys held, buttons held, contacts down) so that
// a stopping session can send the reports that release all of it before the transport closes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vokta::hid_session {

class ReleaseTracker {
public:
    // After a report of `kind` went out successfully.
    void sent(std::uint16_t kind, std::span<const std::uint8_t> report);
    // After a send that ended in an exception: the phone may or may not have the report, so what
    // it puts down counts as down, while a report that only lets go changes nothing.
    void maybe_sent(std::uint16_t kind, std::span<const std::uint8_t> report);

    // The reports that bring the phone back to rest, in sending order: the neutral keyboard
    // report, the neutral mouse report, then a lift for every contact still down. `with_frames`
    // false leaves ten-contact frames to the iOS clean-up.
    [[nodiscard]] std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> releases(bool with_frames) const;

private:
    std::optional<std::vector<std::uint8_t>> keyboard_;
    std::optional<std::vector<std::uint8_t>> mouse_;
    std::array<std::optional<std::vector<std::uint8_t>>, 10> contacts_;
    std::optional<std::vector<std::uint8_t>> frame_;
};

}  // namespace vokta::hid_session
