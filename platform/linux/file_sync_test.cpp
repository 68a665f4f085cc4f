#include "platform/file_sync.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/fault_injection.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

class FileSyncTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(file()) << "data"; }

    [[nodiscard]] fs::path file() const { return scratch_.path() / "file.txt"; }

    linux_backend::ScratchFolder scratch_;
    const fs::path& folder_ = scratch_.path();
};

TEST_F(FileSyncTest, SyncsAFileAndItsFolder) {
    EXPECT_TRUE(sync_file(file()));
    EXPECT_TRUE(sync_folder(folder_));
}

TEST_F(FileSyncTest, ReportsWhatCannotBeSynced) {
    struct Case {
        const char* what;
        Result<void> outcome;
        int code;
    };
    const Case cases[] = {
        {"missing file", sync_file(folder_ / "missing"), ENOENT},
        {"missing folder", sync_folder(folder_ / "missing"), ENOENT},
        {"file as folder", sync_folder(file()), ENOTDIR},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.outcome) << c.what;
        EXPECT_EQ(c.outcome.error().code, c.code) << c.what;
    }
}

TEST_F(FileSyncTest, InjectedFsyncFailureIsReported) {
    const ScopedFault fault(FaultOp::FileSync, EIO);
    const auto synced = sync_file(file());
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().text, "Input/output error (os error 5)");
    EXPECT_FALSE(sync_folder(folder_));
}

}  // namespace
}  // namespace vokta::platform
