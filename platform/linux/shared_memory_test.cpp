#include "platform/shared_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

SharedFileMap map_of(const fs::path& path, std::size_t size) {
    auto mapped = SharedFileMap::open(path, size);
    if (!mapped) {
        throw std::runtime_error(mapped.error().text);
    }
    return std::move(*mapped);
}

TEST(SharedFileMap, TwoMapsOfOneFileSeeEachOthersWrites) {
    const linux_backend::ScratchFolder scratch;
    const fs::path path = scratch.path() / "board";
    SharedFileMap writer = map_of(path, 100);
    EXPECT_TRUE(std::ranges::all_of(writer.bytes(), [](std::byte b) { return b == std::byte{0}; }))
        << "a new file starts zero-filled";
    EXPECT_EQ(fs::file_size(path), 100U);

    // A second, shorter map leaves the file as long as it was.
    SharedFileMap reader = map_of(path, 10);
    EXPECT_EQ(fs::file_size(path), 100U);
    writer.bytes()[7] = std::byte{42};
    EXPECT_EQ(reader.bytes()[7], std::byte{42});

    SharedFileMap moved = std::move(reader);
    reader = std::move(moved);
    reader.bytes()[9] = std::byte{7};
    EXPECT_EQ(writer.bytes()[9], std::byte{7});
}

TEST(SharedFileMap, ReportsWhatCannotBeMapped) {
    const linux_backend::ScratchFolder scratch;
    struct Case {
        const char* what;
        fs::path path;
        std::size_t size;
        int code;
    };
    const Case cases[] = {
        {"missing folder", scratch.path() / "missing" / "board", 8, ENOENT},
        {"a folder", scratch.path(), 8, EISDIR},
        {"nothing to map", scratch.path() / "board", 0, EINVAL},
    };
    for (const Case& c : cases) {
        const auto mapped = SharedFileMap::open(c.path, c.size);
        ASSERT_FALSE(mapped) << c.what;
        EXPECT_EQ(mapped.error().code, c.code) << c.what;
    }
}

}  // namespace
}  // namespace vokta::platform
