#include "platform/atomic_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>

#include "common/hex.hpp"
#include "platform/fault_injection.hpp"
#include "testing/fake_random.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using Contents = std::map<std::string, std::string>;

class BusyRandom final : public RandomSource {
public:
    Result<void> fill(std::span<std::uint8_t>) override {
        return std::unexpected(Error{EAGAIN, "Resource temporarily unavailable (os error 11)"});
    }
};

// Each test works in a fresh folder of its own and removes it afterwards.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::array<std::uint8_t, 8> salt{};
        ASSERT_TRUE(system_random().fill(salt).has_value());
        folder_ = fs::temp_directory_path() / ("vokta-atomic-" + common::hex_encode(salt));
        ASSERT_TRUE(fs::create_directory(folder_));
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Every entry of the folder with its bytes (read without the code under test): shows the
    // target, any temporary file left behind and any file that was changed.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            std::string& bytes = found[entry.path().filename().string()];
            if (entry.is_directory()) {
                bytes = "<folder>";
            } else {
                std::ifstream in(entry.path(), std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return found;
    }

    static void put(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    fs::path folder_;
};

TEST_F(AtomicFileTest, CreatesANewFile) {
    const fs::path target = folder_ / "settings.json";
    ASSERT_TRUE(write_file_atomic(target, "{\"a\":1}").has_value());
    EXPECT_EQ(contents(), (Contents{{"settings.json", "{\"a\":1}"}}));
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileWithBinaryBytes) {
    const fs::path target = folder_ / "state.bin";
    put(target, "old content that is longer than the new one");
    const std::string bytes("\0\xff\n\r\0", 5);
    ASSERT_TRUE(write_file_atomic(target, bytes).has_value());
    EXPECT_EQ(contents(), (Contents{{"state.bin", bytes}}));
}

TEST_F(AtomicFileTest, WritesAnEmptyFile) {
    const fs::path target = folder_ / "empty";
    put(target, "something");
    ASSERT_TRUE(write_file_atomic(target, "").has_value());
    EXPECT_EQ(contents(), (Contents{{"empty", ""}}));
}

TEST_F(AtomicFileTest, WritesIntoTheCurrentFolderForABareName) {
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    const auto written = write_file_atomic("bare.txt", "here");
    fs::current_path(before);
    ASSERT_TRUE(written.has_value()) << written.error().text;
    EXPECT_EQ(contents(), (Contents{{"bare.txt", "here"}}));
}

struct FailureCase {
    const char* name;
    int code;
    // Prepares the folder and returns the target to write.
    fs::path (*prepare)(const fs::path& folder);
};

TEST_F(AtomicFileTest, FailureLeavesTheFolderAsItWas) {
    const std::vector<FailureCase> cases = {
        {"folder missing", ENOENT, [](const fs::path& folder) { return folder / "missing" / "file"; }},
        {"folder is a file", ENOTDIR,
         [](const fs::path& folder) {
             put(folder / "plain", "plain");
             return folder / "plain" / "file";
         }},
        {"target is a folder", EISDIR,
         [](const fs::path& folder) {
             fs::create_directory(folder / "dir");
             put(folder / "dir" / "inside", "kept");
             return folder / "dir";
         }},
    };
    for (const auto& c : cases) {
        const fs::path target = c.prepare(folder_);
        const auto before = contents();
        const auto written = write_file_atomic(target, "new");
        ASSERT_FALSE(written.has_value()) << c.name;
        EXPECT_EQ(written.error().code, c.code) << c.name;
        EXPECT_THAT(written.error().text, EndsWith(" (os error " + std::to_string(c.code) + ")")) << c.name;
        EXPECT_EQ(contents(), before) << c.name;
    }
    EXPECT_EQ(read_file(folder_ / "dir" / "inside"), "kept");
}

struct ReplaceFailureCase {
    const char* name;
    int code;
    Result<void> (*attempt)(const fs::path& target);
};

TEST_F(AtomicFileTest, FailedReplacementKeepsTheOldContent) {
    const std::vector<ReplaceFailureCase> cases = {
        {"file sync fails", EIO,
         [](const fs::path& target) {
             const ScopedFault fault(FaultOp::FileSync, EIO, 1);
             return write_file_atomic(target, "new");
         }},
        {"random source fails", EAGAIN,
         [](const fs::path& target) {
             BusyRandom random;
             return write_file_atomic(target, "new", random);
         }},
        // Someone else's file under the temporary name is neither overwritten nor removed.
        {"temporary name taken", EEXIST,
         [](const fs::path& target) {
             vokta::testing::SequenceRandom zeros({0x00});
             return write_file_atomic(target, "new", zeros);
         }},
    };
    const fs::path target = folder_ / "config";
    put(target, "old");
    put(folder_ / ".config.0000000000000000.tmp", "foreign");
    const Contents before = contents();
    for (const auto& c : cases) {
        const auto written = c.attempt(target);
        ASSERT_FALSE(written.has_value()) << c.name;
        EXPECT_EQ(written.error().code, c.code) << c.name;
        EXPECT_EQ(contents(), before) << c.name;
    }
}

TEST_F(AtomicFileTest, ReadsFilesLargerThanOneChunk) {
    std::string bytes(200'003, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    ASSERT_TRUE(write_file_atomic(folder_ / "large", bytes).has_value());
    EXPECT_EQ(read_file(folder_ / "large"), bytes);
}

TEST_F(AtomicFileTest, ReadReportsMissingFilesAndFolders) {
    const auto missing = read_file(folder_ / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");

    const auto folder = read_file(folder_);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().code, EISDIR);
}

// What a sweep at the opening of "store.json" leaves: only its own temporaries that no writer
// can still be at work on go.
TEST_F(AtomicFileTest, SweepRemovesOnlyStaleTemporariesOfTheTarget) {
    const auto old_time = fs::file_time_type::clock::now() - kStaleTemporaryAge - std::chrono::minutes(1);
    struct Entry {
        const char* name;
        bool old;
        bool kept;
    };
    const std::vector<Entry> entries = {
        {".store.json.0123456789abcdef.tmp", true, false},  // a writer stopped before its rename
        {".store.json.fedcba9876543210.tmp", false, true},  // a writer at work right now
        {"store.json", true, true},
        {".other.json.0123456789abcdef.tmp", true, true},   // another store's
        {".store.json.0123.tmp", true, true},
        {".store.json.0123456789ABCDEF.tmp", true, true},
        {".store.json.0123456789abcdef.tmp.keep", true, true},
        {"store.json.0123456789abcdef.tmp", true, true},
    };
    for (const auto& e : entries) {
        put(folder_ / e.name, e.name);
        if (e.old) fs::last_write_time(folder_ / e.name, old_time);
    }
    // A link under a temporary's name, to an old file elsewhere, and a folder under one.
    const fs::path outside = folder_ / "elsewhere";
    fs::create_directory(outside);
    put(outside / "data", "linked");
    fs::last_write_time(outside / "data", old_time);
    fs::create_symlink(outside / "data", folder_ / ".store.json.1111111111111111.tmp");
    fs::create_directory(folder_ / ".store.json.2222222222222222.tmp");
    fs::last_write_time(folder_ / ".store.json.2222222222222222.tmp", old_time);

    sweep_stale_temporaries(folder_ / "store.json");

    for (const auto& e : entries) EXPECT_EQ(fs::exists(folder_ / e.name), e.kept) << e.name;
    EXPECT_TRUE(fs::is_symlink(folder_ / ".store.json.1111111111111111.tmp"));
    EXPECT_EQ(read_file(outside / "data"), "linked");
    EXPECT_TRUE(fs::is_directory(folder_ / ".store.json.2222222222222222.tmp"));
}

TEST_F(AtomicFileTest, SweepOfSeveralNamesTakesEachOnesTemporaries) {
    const auto old_time = fs::file_time_type::clock::now() - kStaleTemporaryAge - std::chrono::minutes(1);
    for (const char* name :
         {".a.jpg.0123456789abcdef.tmp", ".a.png.0123456789abcdef.tmp", ".b.jpg.0123456789abcdef.tmp"}) {
        put(folder_ / name, "left");
        fs::last_write_time(folder_ / name, old_time);
    }
    const std::vector<std::string> names = {"a.jpg", "a.png"};
    sweep_stale_temporaries(folder_, names);
    EXPECT_EQ(contents(), (Contents{{".b.jpg.0123456789abcdef.tmp", "left"}}));
}

TEST_F(AtomicFileTest, SweepOfAFolderThatCannotBeReadDoesNothing) {
    put(folder_ / "plain", "plain");
    sweep_stale_temporaries(folder_ / "missing" / "store.json");
    sweep_stale_temporaries(folder_ / "plain" / "store.json");
    EXPECT_EQ(contents(), (Contents{{"plain", "plain"}}));
}

}  // namespace
}  // namespace vokta::platform
