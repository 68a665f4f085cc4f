#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/log/layout.hpp"

namespace vokta::log {
namespace {

// A field keeps its value as text; numbers and booleans go back to their JSON kind so that a
// reading tool can compare them as values.
json::Value field_value(const Field& field) {
    if (!field.is_text()) {
        if (auto parsed = json::parse(field.value()); parsed && (parsed->is_number() || parsed->is_boolean())) {
            return std::move(*parsed);
        }
    }
    return field.value();
}

}  // namespace

std::string format_json_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                             std::string_view message, std::span<const Field> fields) {
    json::Value event_fields = json::Value::object();
    event_fields["message"] = std::string(message);
    for (const Field& field : fields) event_fields[std::string(field.key())] = field_value(field);

    json::Value line = json::Value::object();
    line["timestamp"] = format_timestamp(time);
    line["level"] = std::string(level_label(level));
    line["fields"] = std::move(event_fields);
    line["target"] = std::string(target);
    return json::to_string(line) + '\n';
}

}  // namespace vokta::log
