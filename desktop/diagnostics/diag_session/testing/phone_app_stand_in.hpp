#pragma once
// A phone app behind the recorder's link interface: it notes every request and answers a
// "report" request with a whole-run arrival report through the serial diagnostics' slots, in
// time, too late or for another run, as the test chooses.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/bridge/serial_diag/arrival_slots.hpp"
#include "desktop/diagnostics/diag_session/phone_diagnostics.hpp"

namespace vokta::diag_session::testing {

enum class ReportAnswer { none, in_time, late, other_run };

class PhoneAppStandIn final : public PhoneDiagnostics {
public:
    explicit PhoneAppStandIn(serial_diag::ArrivalSlots& slots = serial_diag::arrival_slots(),
                             std::string route = "esp32Usb", std::uint32_t target_hz = 125)
        : slots_(slots), route_(std::move(route)), target_hz_(target_hz) {}
    ~PhoneAppStandIn() override {
        for (auto& t : answers_) t.join();
    }

    void answer_with(ReportAnswer answer, std::string report_body) {
        const std::scoped_lock lock(mutex_);
        answer_ = answer;
        body_ = std::move(report_body);
    }
    void refuse_with(std::string error) {
        const std::scoped_lock lock(mutex_);
        refusal_ = std::move(error);
    }
    [[nodiscard]] std::vector<std::string> requests() const {
        const std::scoped_lock lock(mutex_);
        return requests_;
    }

    [[nodiscard]] std::string route() const override { return route_; }
    [[nodiscard]] std::uint32_t cursor_target_hz() const override { return target_hz_; }

    std::expected<void, std::string> request_phone_diagnostics(std::string_view kind,
                                                               std::optional<std::string_view> run_id) override {
        const std::scoped_lock lock(mutex_);
        requests_.push_back(diagnostics_request_text(kind, run_id, target_hz_));
        if (!refusal_.empty()) {
            return std::unexpected(refusal_);
        }
        if (kind != "report" || answer_ == ReportAnswer::none) {
            return {};
        }
        const std::string id = answer_ == ReportAnswer::other_run ? "19990101-000000"
                                                                  : std::string(run_id.value_or(""));
        const std::string text = R"({"kind":"run","requestId":")" + id + R"(","runId":")" + id + "\"" +
                                 (body_.empty() ? "" : "," + body_) + "}";
        const auto delay = answer_ == ReportAnswer::late ? std::chrono::milliseconds(900)
                                                         : std::chrono::milliseconds(20);
        answers_.emplace_back([this, text, delay] {
            std::this_thread::sleep_for(delay);  // the phone's round trip
            (void)slots_.accept(text);
        });
        return {};
    }

private:
    serial_diag::ArrivalSlots& slots_;
    std::string route_;
    std::uint32_t target_hz_;
    mutable std::mutex mutex_;
    ReportAnswer answer_ = ReportAnswer::none;
    std::string body_;
    std::string refusal_;
    std::vector<std::string> requests_;
    std::vector<std::thread> answers_;
};

}  // namespace vokta::diag_session::testing
