#include "desktop/bridge/serial_diag/arrival_report.hpp"

#include "common/json/decode.hpp"

namespace vokta::serial_diag {

json::Result<PhoneCursorArrival> read_arrival_report(std::string_view text) {
    return json::decode_text<PhoneCursorArrival>(text);
}

}  // namespace vokta::serial_diag
