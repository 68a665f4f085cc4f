#pragma once

// Names for the cases of a parameterised GoogleTest suite, so that CTest lists
// "Suite/Test/colon_in_key" instead of an index. A case struct also gives itself a PrintTo, so a
// failure names the case instead of dumping the struct's bytes.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vokta::case_names {

// GoogleTest takes only letters, digits and '_' in a case name; anything else becomes '_'.
inline std::string identifier(std::string_view label) {
    std::string name(label);
    for (char& ch : name) {
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        const bool digit = ch >= '0' && ch <= '9';
        if (!letter && !digit) {
            ch = '_';
        }
    }
    return name;
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P for a case table whose rows carry a `name`.
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return identifier(info.param.name);
    }
};

inline constexpr ByName by_name{};

// For a case table without a `name`: the text the case's PrintTo gives, made fit.
struct ByPrintout {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return identifier(::testing::PrintToString(info.param));
    }
};

inline constexpr ByPrintout by_printout{};

}  // namespace vokta::case_names
