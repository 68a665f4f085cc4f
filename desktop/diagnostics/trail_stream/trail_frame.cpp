#include "desktop/diagnostics/trail_stream/trail_frame.hpp"

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::trail_stream {

namespace {

json::Value counter(std::uint64_t n) {
    return json::map_object({{"avg", 0.0}, {"count", n}, {"max", 0.0}, {"total", n}});
}

json::Value timing(std::uint64_t n, std::uint64_t total_ns, std::uint64_t max_ns) {
    const double total = static_cast<double>(total_ns) / 1e6;
    return json::map_object({{"avg", n == 0 ? 0.0 : total / static_cast<double>(n)},
                             {"count", n},
                             {"max", static_cast<double>(max_ns) / 1e6},
                             {"total", total}});
}

}  // namespace

std::string frame_message(const TrailFrame& frame) {
    json::Value message = json::Value::object();
    message["cursor"] = frame.cursor ? json::Value::array({frame.cursor->first, frame.cursor->second}) : json::Value();
    json::Value fingers = json::Value::array();
    for (std::size_t slot = 0; slot < frame.fingers.size(); ++slot) {
        const TrailFinger& finger = frame.fingers[slot];
        if (finger.down) {
            fingers.push_back(json::Value::array({static_cast<double>(slot), 1.0, finger.x, finger.y}));
        }
    }
    message["fingers"] = std::move(fingers);
    message["timestampMs"] = frame.timestamp_ms;
    return json::to_string(message);
}

std::string perf_line(const TrailPerf& perf, std::string_view ts) {
    json::Value line = json::Value::object();
    line["kind"] = "runtime-perf";
    line["metrics"] = json::map_object({
        {"engine.trails.coalesced", counter(perf.coalesced)},
        {"engine.trails.publish", counter(perf.published)},
        {"engine.trails.publish.ms", timing(perf.published, perf.publish_total_ns, perf.publish_max_ns)},
        {"engine.trails.send.ms", timing(perf.sent, perf.send_total_ns, perf.send_max_ns)},
        {"engine.trails.sent", counter(perf.sent)},
    });
    line["ts"] = std::string(ts);
    return json::to_string(line);
}

bool admits(bool is_text, std::string_view message, std::string_view token) {
    if (!is_text || message.size() != token.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) {
        difference = static_cast<unsigned char>(difference | (message[i] ^ token[i]));
    }
    return difference == 0;
}

}  // namespace vokta::trail_stream
