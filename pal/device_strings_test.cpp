#include "pal/device_strings.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace vokta_pal {
namespace {

const PluggedDevice kPhone{1, 5, {2, 1}, 0x18D1, 0x4EE1};

DeviceStrings read_ok(std::string product) { return {"Google", std::move(product), "SER1", 0, true}; }

// A device source that counts how often each device was opened.
struct CountingReader {
    int opens = 0;
    DeviceStrings answer = read_ok("Pixel");

    DeviceStrings read(DeviceStringCache& cache, const PluggedDevice& device) {
        return cache.strings(device, [&] {
            ++opens;
            return answer;
        });
    }
};

TEST(DeviceStringCache, AListedDeviceIsOpenedOnceUntilItLeaves) {
    struct Case {
        const char* name;
        PluggedDevice second;  // the device the second listing shows
        int opens_of_second;
    };
    const std::vector<Case> cases = {
        {"the same device again", kPhone, 0},
        {"re-plugged: a new address", {1, 6, {2, 1}, 0x18D1, 0x4EE1}, 1},
        {"another port", {1, 5, {3}, 0x18D1, 0x4EE1}, 1},
        {"another bus", {2, 5, {2, 1}, 0x18D1, 0x4EE1}, 1},
        {"in accessory mode: a new product id", {1, 5, {2, 1}, 0x18D1, 0x2D01}, 1},
        {"another vendor", {1, 5, {2, 1}, 0x04E8, 0x4EE1}, 1},
    };
    for (const Case& c : cases) {
        DeviceStringCache cache;
        CountingReader reader;
        EXPECT_EQ(reader.read(cache, kPhone), read_ok("Pixel")) << c.name;
        cache.keep_only(std::vector{kPhone});
        reader.answer = read_ok("Second");
        const DeviceStrings second = reader.read(cache, c.second);
        EXPECT_EQ(reader.opens, 1 + c.opens_of_second) << c.name;
        EXPECT_EQ(second.product, c.opens_of_second == 0 ? "Pixel" : "Second") << c.name;
    }
}

TEST(DeviceStringCache, AnUnpluggedDeviceIsReadAfreshWhenItReturns) {
    DeviceStringCache cache;
    CountingReader reader;
    reader.read(cache, kPhone);
    cache.keep_only(std::vector<PluggedDevice>{});
    reader.answer = read_ok("Renamed");
    EXPECT_EQ(reader.read(cache, kPhone).product, "Renamed");
    EXPECT_EQ(reader.opens, 2);
}

TEST(DeviceStringCache, AReadWithAGapIsTriedAgain) {
    const std::vector<std::pair<const char*, DeviceStrings>> gaps = {
        {"not opened", {std::nullopt, std::nullopt, std::nullopt, -3, false}},
        {"a string did not arrive", {"Google", std::nullopt, "SER1", 0, false}},
    };
    for (const auto& [name, answer] : gaps) {
        DeviceStringCache cache;
        CountingReader reader;
        reader.answer = answer;
        EXPECT_EQ(reader.read(cache, kPhone), answer) << name;
        cache.keep_only(std::vector{kPhone});
        reader.answer = read_ok("Pixel");
        EXPECT_EQ(reader.read(cache, kPhone), read_ok("Pixel")) << name;
        EXPECT_EQ(reader.read(cache, kPhone), read_ok("Pixel")) << name;
        EXPECT_EQ(reader.opens, 2) << name;
    }
}

// The device watcher and a command may list devices at the same time through one backend.
TEST(DeviceStringCache, ListingsFromTwoThreadsShareTheKeptStrings) {
    DeviceStringCache cache;
    const std::vector<PluggedDevice> listed = {kPhone, {1, 2, {1}, 0x1A86, 0x7523}};
    std::atomic<int> opens = 0;
    const auto read = [&] {
        ++opens;
        return read_ok("Pixel");
    };
    const auto list_many = [&] {
        for (int i = 0; i < 200; ++i) {
            for (const PluggedDevice& device : listed) EXPECT_EQ(cache.strings(device, read), read_ok("Pixel"));
            cache.keep_only(listed);
        }
    };
    std::thread other(list_many);
    list_many();
    other.join();
    // Both threads may read a device the first time, before either has kept it.
    EXPECT_LE(opens.load(), 4);
}

}  // namespace
}  // namespace vokta_pal
