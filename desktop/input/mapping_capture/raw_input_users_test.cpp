#include "desktop/input/mapping_capture/raw_input_users.hpp"

#include <gtest/gtest.h>

#include "testing/case_names.hpp"

namespace vokta::mapping_capture {
namespace {

struct ExclusionCase {
    const char* name;
    RawInputUser starting;
    RawInputHolders holders;
    std::optional<std::string_view> refusal;
    friend void PrintTo(const ExclusionCase& c, std::ostream* os) { *os << c.name; }
};

constexpr RawInputHolders nobody{};
constexpr RawInputHolders native_runs{true, false, false};
constexpr RawInputHolders capture_active{false, true, false};
constexpr RawInputHolders probe_active{false, false, true};

class RawInputExclusion : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(RawInputExclusion, RefusesWithTheHolderCode) {
    const auto& c = GetParam();
    EXPECT_EQ(raw_input_refusal(c.starting, c.holders), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Users, RawInputExclusion,
    ::testing::Values(
        ExclusionCase{"native_free", RawInputUser::native_input, nobody, std::nullopt},
        ExclusionCase{"native_probe", RawInputUser::native_input, probe_active, raw_input_in_use_by_probe},
        ExclusionCase{"native_capture", RawInputUser::native_input, capture_active, std::nullopt},
        ExclusionCase{"capture_free", RawInputUser::mapping_capture, nobody, std::nullopt},
        ExclusionCase{"capture_native", RawInputUser::mapping_capture, native_runs, raw_input_in_use_by_native_input},
        ExclusionCase{"capture_probe", RawInputUser::mapping_capture, probe_active, std::nullopt},
        ExclusionCase{"probe_free", RawInputUser::probe, nobody, std::nullopt},
        ExclusionCase{"probe_native", RawInputUser::probe, native_runs, raw_input_in_use_by_mapping},
        ExclusionCase{"probe_capture", RawInputUser::probe, capture_active, raw_input_in_use_by_mapping}),
    case_names::by_name);

TEST(RawInputUsersRegistry, AsksTheQueriesAtTheMomentOfTheStart) {
    RawInputUsers users;
    bool native_running = false;
    users.set_query(RawInputUser::native_input, [&] { return native_running; });
    EXPECT_EQ(users.refusal(RawInputUser::mapping_capture), std::nullopt);
    native_running = true;
    EXPECT_EQ(users.refusal(RawInputUser::mapping_capture), raw_input_in_use_by_native_input);
    EXPECT_EQ(users.refusal(RawInputUser::probe), raw_input_in_use_by_mapping);
    // A user that never registered a query holds nothing.
    EXPECT_EQ(users.refusal(RawInputUser::native_input), std::nullopt);
}

}  // namespace
}  // namespace vokta::mapping_capture
