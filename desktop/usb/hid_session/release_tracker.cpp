#include "desktop/usb/hid_session/release_tracker.hpp"

#include <algorithm>

#include "desktop/usb/hid_session/worker_message.hpp"

namespace vokta::hid_session {
namespace {

bool all_zero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool any_frame_contact_down(std::span<const std::uint8_t> frame) {
    for (std::size_t slot = 0; slot < 10; ++slot) {
        if ((frame[slot * contact_record_size] & 1U) != 0) return true;
    }
    return false;
}

// Whether a report of `kind` holds a key, a button or a contact down on the phone.
bool holds_down(std::uint16_t kind, std::span<const std::uint8_t> report) {
    if (kind == keyboard_report_kind && report.size() == keyboard_report_size) return !all_zero(report);
    if (kind == mouse_report_kind && (report.size() == mouse_report_size || report.size() == pointer_report_size)) {
        return report[0] != 0;
    }
    if (kind == touch_report_kind && report.size() == single_contact_size) return report[0] != 0;
    if (kind == touch_report_kind && report.size() == ten_contact_size) return any_frame_contact_down(report);
    return false;
}

}  // namespace

void ReleaseTracker::sent(std::uint16_t kind, std::span<const std::uint8_t> report) {
    std::vector<std::uint8_t> bytes(report.begin(), report.end());
    if (kind == keyboard_report_kind && bytes.size() == keyboard_report_size) {
        keyboard_ = std::move(bytes);
    } else if (kind == mouse_report_kind &&
               (bytes.size() == mouse_report_size || bytes.size() == pointer_report_size)) {
        mouse_ = std::move(bytes);
    } else if (kind == touch_report_kind && bytes.size() == single_contact_size && bytes[1] < contacts_.size()) {
        contacts_[bytes[1]] = std::move(bytes);
    } else if (kind == touch_report_kind && bytes.size() == ten_contact_size) {
        frame_ = std::move(bytes);
    }
}

void ReleaseTracker::maybe_sent(std::uint16_t kind, std::span<const std::uint8_t> report) {
    if (holds_down(kind, report)) sent(kind, report);
}

std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> ReleaseTracker::releases(bool with_frames) const {
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> out;
    if (keyboard_ && holds_down(keyboard_report_kind, *keyboard_)) {
        out.emplace_back(keyboard_report_kind, std::vector<std::uint8_t>(keyboard_report_size, 0));
    }
    if (mouse_ && holds_down(mouse_report_kind, *mouse_)) {
        std::vector<std::uint8_t> rest(mouse_->size(), 0);
        // The absolute pointer keeps its position; only the buttons let go.
        if (rest.size() == pointer_report_size) std::copy(mouse_->begin() + 1, mouse_->begin() + 5, rest.begin() + 1);
        out.emplace_back(mouse_report_kind, std::move(rest));
    }
    std::size_t down = static_cast<std::size_t>(
        std::count_if(contacts_.begin(), contacts_.end(), [](const auto& c) { return c && (*c)[0] != 0; }));
    for (const auto& contact : contacts_) {
        if (!contact || (*contact)[0] == 0) continue;
        std::vector<std::uint8_t> lift = *contact;
        lift[0] = 0;
        lift[10] = static_cast<std::uint8_t>(--down);
        out.emplace_back(touch_report_kind, std::move(lift));
    }
    if (with_frames && frame_ && any_frame_contact_down(*frame_)) {
        std::vector<std::uint8_t> lifted = *frame_;
        for (std::size_t slot = 0; slot < 10; ++slot) {
            std::uint8_t& first = lifted[slot * contact_record_size];
            first = static_cast<std::uint8_t>(first & ~0x03U);
        }
        out.emplace_back(touch_report_kind, std::move(lifted));
    }
    return out;
}

}  // namespace vokta::hid_session
