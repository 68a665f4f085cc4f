#include "desktop/diagnostics/diag_session/diag_file.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/scratch_folder.hpp"

namespace vokta::diag_session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uintmax_t mib = 1024 * 1024;

struct PruneCase {
    const char* name;
    // Name and size, newest first.
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    std::vector<std::string> kept;
};

class PruneTest : public ::testing::TestWithParam<PruneCase> {};

TEST_P(PruneTest, KeepsTheNewestThreeWithinFiveMebibytes) {
    testing::ScratchFolder scratch;
    const auto now = fs::file_time_type::clock::now();
    int age = 0;
    for (const auto& [name, size] : GetParam().files) {
        const fs::path path = scratch.path() / name;
        std::ofstream(path).close();
        fs::resize_file(path, size);
        fs::last_write_time(path, now - std::chrono::minutes(age++));
    }
    prune_folder(scratch.path());
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(scratch.path())) kept.push_back(entry.path().filename().string());
    std::ranges::sort(kept);
    EXPECT_EQ(kept, GetParam().kept);
}

const PruneCase prune_cases[] = {
    {"four_of_one_mebibyte",
     {{"d.jsonl", mib}, {"c.jsonl", mib}, {"b.jsonl", mib}, {"a.jsonl", mib}},
     {"b.jsonl", "c.jsonl", "d.jsonl"}},
    {"two_of_three_mebibytes", {{"new.jsonl", 3 * mib}, {"old.jsonl", 3 * mib}}, {"new.jsonl"}},
    {"one_of_six_mebibytes", {{"big.jsonl", 6 * mib}}, {}},
    {"other_extensions_are_never_touched",
     {{"x.log", 6 * mib}, {"d.JSONL", mib}, {"c.jsonl", mib}, {"b.txt", mib}, {"b.jsonl", mib}, {"a.jsonl", mib}},
     {"b.jsonl", "b.txt", "c.jsonl", "d.JSONL", "x.log"}},
};

INSTANTIATE_TEST_SUITE_P(Folders, PruneTest, ::testing::ValuesIn(prune_cases),
                         [](const auto& prune_case) { return std::string(prune_case.param.name); });

TEST(DiagFileTest, ALineHoldsTheSortedRecordBeforeItsType) {
    testing::ScratchFolder scratch;
    const fs::path path = scratch.path() / "serial-x.jsonl";
    json::Value record = json::Value::object();
    record["zeta"] = 1;
    record["alpha"] = json::Value::object();
    record["alpha"]["b"] = true;
    record["alpha"]["a"] = nullptr;
    write_line(path, "sample", "sample", record);
    write_line(path, "run_summary", "summary", json::map_object({{"n", 2}}));
    std::ifstream in(path);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, R"({"sample":{"alpha":{"a":null,"b":true},"zeta":1},"type":"sample"})");
    EXPECT_EQ(second, R"({"summary":{"n":2},"type":"run_summary"})");
}

}  // namespace
}  // namespace vokta::diag_session
