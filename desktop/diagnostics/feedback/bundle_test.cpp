// The log bundle read back with zipinfo and libzip-independent checks: what goes in, in which
// order, with which entry options, and how the size cap and the exclusions hold.
#include "desktop/diagnostics/feedback/bundle.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <fstream>
#include <regex>

#include "common/json/value.hpp"
#include "platform/child_process.hpp"
#include "platform/fault_injection.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::feedback {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct ZipLine {
    std::string method;  // zipinfo's short name: "defN" for deflate at the default level
    std::string date;
    std::uint64_t size = 0;
    std::string name;
};

class Bundle : public ::testing::Test {
protected:
    fs::path put(const std::string& name, std::size_t size) {
        const fs::path path = folder.path() / "app" / name;
        vokta::testing::write_file(path, std::string(size, 'l'));
        return path;
    }

    std::string zipinfo(const std::string& archive, std::vector<std::string> options) {
        const fs::path file = folder.path() / "read-back.zip";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << archive;
        options.insert(options.begin(), "zipinfo");
        options.push_back(file.string());
        platform::ProcessSpec spec;
        spec.argv = std::move(options);
        spec.timeout = std::chrono::seconds(30);
        const auto outcome = platform::run_process(spec);
        EXPECT_TRUE(outcome && outcome->exit_code == 0) << (outcome ? outcome->stderr_text : outcome.error().text);
        return outcome ? outcome->stdout_text : std::string();
    }

    // "-rw-r--r--  3.0 unx       10 b- defN 80-Jan-01 00:00 name", one per entry in archive order.
    std::vector<ZipLine> entries(const std::string& archive) {
        std::vector<ZipLine> lines;
        const std::regex line(R"(^\S{10}\s+\S+\s+\S+\s+(\d+)\s+\S+\s+(\S+)\s+(\d\d-\w{3}-\d\d \d\d:\d\d)\s+(.+)$)");
        std::istringstream text(zipinfo(archive, {"-s"}));
        for (std::string row; std::getline(text, row);) {
            std::smatch match;
            if (std::regex_match(row, match, line)) {
                lines.push_back({match[2], match[3], std::stoull(match[1]), match[4]});
            }
        }
        return lines;
    }

    std::vector<std::string> names(const std::string& archive) {
        std::vector<std::string> all;
        for (const auto& entry : entries(archive)) all.push_back(entry.name);
        return all;
    }

    json::Value manifest(const std::string& archive) {
        const fs::path file = folder.path() / "read-back.zip";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << archive;
        platform::ProcessSpec spec;
        spec.argv = {"unzip", "-p", file.string(), "manifest.json"};
        spec.timeout = std::chrono::seconds(30);
        const auto outcome = platform::run_process(spec);
        manifest_text = outcome ? outcome->stdout_text : std::string();
        auto parsed = json::parse(manifest_text);
        EXPECT_TRUE(parsed) << manifest_text;
        return parsed ? *parsed : json::Value(nullptr);
    }

    std::vector<BundleEntry> collect() { return collect_app_data(folder.path() / "app"); }

    vokta::testing::ScratchFolder folder;
    std::string manifest_text;
};

TEST_F(Bundle, EntriesAreDeflatedDatedNineteenEightyAndTheIndentedManifestComesLast) {
    put("logs/vokta.2026-12-14.log", 300);
    put("io-trace/t.jsonl", 20);
    const auto archive = build_bundle_zip(collect(), "AppLogs", kSizeCapBytes);
    ASSERT_TRUE(archive) << archive.error().code;
    const auto lines = entries(*archive);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.method, "defN") << line.name;
        EXPECT_EQ(line.date, "80-Jan-01 00:00") << line.name;
    }
    EXPECT_EQ(lines.back().name, "manifest.json");
    EXPECT_THAT(zipinfo(*archive, {"-v"}), ::testing::Not(::testing::HasSubstr("Zip64")));

    const json::Value read = manifest(*archive);
    EXPECT_TRUE(manifest_text.starts_with("{\n  \"appVersion\": ")) << manifest_text;
    EXPECT_FALSE(manifest_text.ends_with("\n"));
    EXPECT_EQ(read["fileCount"], json::Value(std::uint64_t{2}));
    EXPECT_EQ(read["platform"], json::Value(std::string("linux")));
    EXPECT_EQ(read["schema"], json::Value(std::string("vokta-log-upload-v1")));
    EXPECT_EQ(read["sizeCapBytes"], json::Value(std::uint64_t{20971520}));
    EXPECT_EQ(read["tag"], json::Value(std::string("AppLogs")));
    EXPECT_EQ(json::to_string(read["skipped"]), "[]");
    EXPECT_TRUE(std::regex_match(read["generatedAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z)")))
        << read["generatedAt"].get<std::string>();
}

TEST_F(Bundle, AFileExactlyAtTheCapFitsAndOnlyEmptyFilesFollowIt) {
    const std::vector<BundleEntry> list = {
        {put("big.log", kSizeCapBytes), "big.log"}, {put("one.log", 1), "one.log"}, {put("zero.log", 0), "zero.log"}};
    const auto archive = build_bundle_zip(list, "AppLogs", kSizeCapBytes);
    ASSERT_TRUE(archive);
    EXPECT_THAT(names(*archive), ElementsAre("big.log", "zero.log", "manifest.json"));
    EXPECT_EQ(json::to_string(manifest(*archive)["skipped"]), R"(["one.log"])");
}

TEST_F(Bundle, AFileWhoseLengthIsUnknownIsReadNoFurtherThanTheRoomAndSkippedWhenItOutgrowsIt) {
    const std::vector<BundleEntry> list = {
        {put("a.log", 60), "a.log"}, {put("b.log", 41), "b.log"}, {put("c.log", 40), "c.log"}};
    const platform::ScopedFault unknown(platform::FaultOp::FileLength, EIO);
    const auto archive = build_bundle_zip(list, "AppLogs", 100);
    ASSERT_TRUE(archive);
    EXPECT_THAT(names(*archive), ElementsAre("a.log", "c.log", "manifest.json"));
    const json::Value read = manifest(*archive);
    EXPECT_EQ(json::to_string(read["skipped"]), R"(["b.log"])");
    EXPECT_EQ(read["fileCount"], json::Value(std::uint64_t{2}));
}

TEST_F(Bundle, EveryFileOverTheCapLeavesAManifestOfSkippedNames) {
    const std::vector<BundleEntry> list = {{put("a.log", 11), "a.log"}, {put("b/c.log", 12), "b/c.log"}};
    const auto archive = build_bundle_zip(list, "UsbDiagnose", 10);
    ASSERT_TRUE(archive);
    EXPECT_THAT(names(*archive), ElementsAre("manifest.json"));
    const json::Value read = manifest(*archive);
    EXPECT_EQ(json::to_string(read["skipped"]), R"(["a.log","b/c.log"])");
    EXPECT_EQ(read["fileCount"], json::Value(std::uint64_t{0}));
    EXPECT_EQ(read["tag"], json::Value(std::string("UsbDiagnose")));
}

TEST_F(Bundle, TheWalkLeavesOutArchivesTemporariesLinksAndEveryTopLevelTrustFile) {
    put("logs/vokta.log", 1);
    put("logs/old.tmp.log", 1);
    put("logs/x.TMP", 1);
    put("bundle.zip/inner.log", 1);
    put("pack.Zip", 1);
    put("cursor-link-trust.json", 1);
    put("cursor-link-trust.json.bak", 1);
    put("diagnostics/cursor-link-trust.json", 1);
    put("settings.json", 1);
    fs::create_symlink(put("outside.log", 1), folder.path() / "app" / "logs" / "link.log");
    std::vector<std::string> collected;
    for (const auto& entry : collect()) collected.push_back(entry.name);
    EXPECT_THAT(collected,
                ::testing::UnorderedElementsAre("logs/vokta.log", "logs/old.tmp.log",
                                                "diagnostics/cursor-link-trust.json", "settings.json", "outside.log"));
    EXPECT_THAT(collect_app_data(folder.path() / "missing"), IsEmpty());
}

TEST_F(Bundle, PriorityPathsComeFirstByWholeComponentsAndTheRestKeepsItsOrder) {
    const std::vector<BundleEntry> walk = {{"/d/logs/a.log", "logs/a.log"},
                                           {"/d/ruzadi-raw-test-logs/r1.log", "ruzadi-raw-test-logs/r1.log"},
                                           {"/d/ruzadi-raw-test-logs-old/x.log", "ruzadi-raw-test-logs-old/x.log"},
                                           {"/d/io-trace/t.jsonl", "io-trace/t.jsonl"},
                                           {"/d/ruzadi-raw-test-logs/r2.log", "ruzadi-raw-test-logs/r2.log"}};
    struct Case {
        std::vector<std::string> priority;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{},
         {"logs/a.log", "ruzadi-raw-test-logs/r1.log", "ruzadi-raw-test-logs-old/x.log", "io-trace/t.jsonl",
          "ruzadi-raw-test-logs/r2.log"}},
        {{"/d/ruzadi-raw-test-logs"},
         {"ruzadi-raw-test-logs/r1.log", "ruzadi-raw-test-logs/r2.log", "logs/a.log", "ruzadi-raw-test-logs-old/x.log",
          "io-trace/t.jsonl"}},
        {{"/nowhere", "/d/io-trace", "/d"},
         {"io-trace/t.jsonl", "logs/a.log", "ruzadi-raw-test-logs/r1.log", "ruzadi-raw-test-logs-old/x.log",
          "ruzadi-raw-test-logs/r2.log"}},
    };
    for (const auto& [priority, order] : cases) {
        auto entries = walk;
        order_by_priority(entries, priority);
        std::vector<std::string> got;
        for (const auto& entry : entries) got.push_back(entry.name);
        EXPECT_THAT(got, ElementsAreArray(order));
    }
}

TEST(BundleTag, KeepsUpToFortyEightAllowedCharactersOrFallsBackToTheDefault) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "AppLogs"},
        {"   ", "AppLogs"},
        {"!! !!", "AppLogs"},
        {" Driver activation #42 ", "Driveractivation42"},
        {"usb.v2-fail_x", "usb.v2-fail_x"},
        {std::string(60, 'a'), std::string(48, 'a')},
        {"#" + std::string(47, 'b') + "!cd", std::string(47, 'b') + "c"},
    };
    for (const auto& [tag, sanitized] : cases) {
        EXPECT_EQ(sanitize_tag(tag, "AppLogs"), sanitized) << tag.value_or("(none)");
    }
}

TEST(BundleTime, StampAndDefaultTitleHaveTheirFixedShapes) {
    EXPECT_TRUE(std::regex_match(file_stamp(), std::regex(R"(\d{8}-\d{6})"))) << file_stamp();
    EXPECT_TRUE(std::regex_match(default_title(), std::regex(R"(linux_[0-9.]+_\d{8}-\d{6})"))) << default_title();
}

}  // namespace
}  // namespace vokta::feedback
