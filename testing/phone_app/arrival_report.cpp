#include "testing/phone_app/arrival_report.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::testing::phone_app {

namespace {

using Ms = std::chrono::duration<double, std::milli>;

constexpr Ms resume_pause{250.0};

double nearest_rank(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0.0;
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

}  // namespace

std::string arrival_report_json(const ArrivalWindow& window, std::chrono::steady_clock::time_point now,
                                const ArrivalLabels& labels) {
    const double interval = 1000.0 / std::max<std::uint32_t>(labels.target_hz, 1);
    std::vector<double> gaps;
    std::uint64_t over_1p5 = 0, under_0p5 = 0, over_3 = 0, over_plus4 = 0, missing = 0;
    std::uint64_t shows = 0, hides = 0, hide_packets = 0, flashes = 0, resumes = 0;
    bool visible = false;
    for (std::size_t i = 0; i < window.packets.size(); ++i) {
        const auto& [at, packet] = window.packets[i];
        if (!packet.visible()) ++hide_packets;
        if (packet.tap()) ++flashes;
        if (packet.visible() && !visible) ++shows;
        if (!packet.visible() && visible) ++hides;
        visible = packet.visible();
        if (i == 0) continue;
        const auto& previous = window.packets[i - 1];
        const double gap = Ms(at - previous.at).count();
        gaps.push_back(gap);
        over_1p5 += gap > 1.5 * interval;
        under_0p5 += gap < 0.5 * interval;
        over_3 += gap > 3.0 * interval;
        over_plus4 += gap > interval + 4.0;
        if (packet.visible() && Ms(at - previous.at) >= resume_pause) ++resumes;
        const auto step = static_cast<std::uint16_t>(packet.seq - previous.packet.seq);
        if (step > 1) missing += step - 1u;
    }
    std::sort(gaps.begin(), gaps.end());

    json::Value report = json::Value::object();
    report["kind"] = labels.kind;
    report["requestId"] = optional_text(labels.request_id);
    report["runId"] = optional_text(labels.run_id);
    report["secs"] = std::chrono::duration<double>(now - window.start).count();
    report["packets"] = window.packets.size();
    report["p50Ms"] = nearest_rank(gaps, 0.50);
    report["p95Ms"] = nearest_rank(gaps, 0.95);
    report["p99Ms"] = nearest_rank(gaps, 0.99);
    report["p999Ms"] = nearest_rank(gaps, 0.999);
    report["maxMs"] = gaps.empty() ? 0.0 : gaps.back();
    report["gapsOver1p5t"] = over_1p5;
    report["gapsUnder0p5t"] = under_0p5;
    report["gapsOver3t"] = over_3;
    report["gapsOverTPlus4"] = over_plus4;
    report["seqMissing"] = missing;
    report["edgesShow"] = shows;
    report["edgesHide"] = hides;
    report["hidePackets"] = hide_packets;
    report["edgesFlash"] = flashes;
    report["resumes"] = resumes;
    report["targetHz"] = labels.target_hz;
    return json::to_string(report);
}

}  // namespace vokta::testing::phone_app
