#include "common/json/scalar_fields.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace vokta::json {

Value Scalar::to_value() const {
    switch (kind_) {
        case Kind::null: break;
        case Kind::boolean: return Value(as_.boolean);
        case Kind::signed_int: return Value(as_.signed_int);
        case Kind::unsigned_int: return Value(as_.unsigned_int);
        case Kind::floating: return std::isfinite(as_.floating) ? Value(as_.floating) : Value();
        case Kind::constant_text: return Value(std::string(as_.text, length_));
    }
    return Value();
}

void ScalarFields::merge_into(Value& object) const {
    for (std::size_t i = 0; i < size_; ++i) {
        map_insert(object, std::string(members_[i].key), members_[i].value.to_value());
    }
}

Value ScalarFields::to_map() const {
    Value object = Value::object();
    merge_into(object);
    return object;
}

Value ScalarFields::to_value() const {
    Value object = Value::object();
    for (std::size_t i = 0; i < size_; ++i) {
        object[std::string(members_[i].key)] = members_[i].value.to_value();
    }
    return object;
}

}  // namespace vokta::json
