#include "common/json/escape.hpp"

namespace vokta::json::detail {

void append_quoted(std::string& out, std::string_view text, Quoting quoting) {
    static constexpr char hex[] = "0123456789abcdef";
    const bool json = quoting == Quoting::json;
    out.push_back('"');
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out.append("\\\""); continue;
            case '\\': out.append("\\\\"); continue;
            case '\n': out.append("\\n"); continue;
            case '\r': out.append("\\r"); continue;
            case '\t': out.append("\\t"); continue;
            case '\b':
                if (json) {
                    out.append("\\b");
                    continue;
                }
                break;
            case '\f':
                if (json) {
                    out.append("\\f");
                    continue;
                }
                break;
            default: break;
        }
        if (byte < 0x20 || (!json && byte == 0x7F)) {
            out.append("\\u00").push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace vokta::json::detail
