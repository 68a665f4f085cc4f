// JSON text of a Value. Written here rather than by nlohmann's dump so that floating values get
// the shortest round-trip form with ".0" on whole values, and non-finite values print as null.
#include <cmath>

#include <nlohmann/json.hpp>

#include "common/json/escape.hpp"
#include "common/json/number_text.hpp"
#include "common/json/value.hpp"
#include "common/json/verbatim.hpp"

namespace vokta::json {
namespace {

class Writer {
public:
    explicit Writer(bool pretty) : pretty_(pretty) {}

    void value(const Value& v) {
        using Type = Value::value_t;
        switch (v.type()) {
            case Type::boolean: out_.append(v.get<bool>() ? "true" : "false"); break;
            case Type::number_integer: out_.append(std::to_string(v.get<std::int64_t>())); break;
            case Type::number_unsigned: out_.append(std::to_string(v.get<std::uint64_t>())); break;
            case Type::number_float: floating(v.get<double>()); break;
            case Type::string:
                detail::append_quoted(out_, v.get_ref<const std::string&>(), detail::Quoting::json);
                break;
            case Type::array: array(v); break;
            case Type::binary: binary(v.get_binary()); break;
            case Type::object: object(v); break;
            case Type::null:
            case Type::discarded: out_.append("null"); break;
        }
    }

    std::string take() { return std::move(out_); }

private:
    void floating(double number) {
        if (std::isfinite(number)) {
            detail::append_json_float(out_, number);
        } else {
            out_.append("null");
        }
    }

    // Brackets around the items, one per line when pretty; empty containers stay on one line.
    template <class Range, class WriteItem>
    void sequence(char opening, char closing, const Range& items, WriteItem write_item) {
        out_.push_back(opening);
        if (items.empty()) {
            out_.push_back(closing);
            return;
        }
        ++depth_;
        bool first = true;
        for (const auto& item : items) {
            if (!first) {
                out_.push_back(',');
            }
            first = false;
            newline();
            write_item(item);
        }
        --depth_;
        newline();
        out_.push_back(closing);
    }

    void newline() {
        if (pretty_) {
            out_.push_back('\n');
            out_.append(2 * depth_, ' ');
        }
    }

    void array(const Value& v) {
        sequence('[', ']', v.get_ref<const Value::array_t&>(), [this](const Value& e) { value(e); });
    }

    void binary(const Value::binary_t& bytes) {
        if (bytes.has_subtype() && bytes.subtype() == detail::verbatim_subtype) {
            out_.append(bytes.begin(), bytes.end());
            return;
        }
        sequence('[', ']', bytes, [this](std::uint8_t b) { out_.append(std::to_string(b)); });
    }

    void object(const Value& v) {
        sequence('{', '}', v.get_ref<const Value::object_t&>(), [this](const auto& member) {
            detail::append_quoted(out_, member.first, detail::Quoting::json);
            out_.append(pretty_ ? ": " : ":");
            value(member.second);
        });
    }

    bool pretty_;
    std::size_t depth_ = 0;
    std::string out_;
};

std::string write(const Value& value, bool pretty) {
    Writer writer(pretty);
    writer.value(value);
    return writer.take();
}

}  // namespace

std::string to_string(const Value& value) { return write(value, false); }

std::string to_string_pretty(const Value& value) { return write(value, true); }

}  // namespace vokta::json
