#include "pal/listing_gaps.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"

namespace vokta_pal {
namespace {

using vokta::platform::UsbFolderProblem;

TEST(ListingGaps, EachGapIsToldOnce) {
    const std::vector<UsbFolderProblem> missing = {{"/sys/bus/usb/devices", "No such file or directory"},
                                                   {"/dev/bus/usb", "Permission denied"}};
    struct Case {
        const char* name;
        ListingGaps gaps;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"everything seen", {4, {}, {}}, {}},
        {"nothing there to see", {0, {}, {}}, {}},
        {"no permission",
         {5, {{"Access", 3}}, {}},
         {"permission denied on 3 of 5 USB device(s); their names and serial numbers were not read"}},
        {"several reasons, by name",
         {2, {{"NoDevice", 1}, {"Access", 1}}, {}},
         {"permission denied on 1 of 2 USB device(s); their names and serial numbers were not read",
          "1 of 2 USB device(s) could not be opened (NoDevice); their names and serial numbers were not read"}},
        {"empty list and its folders",
         {0, {}, missing},
         {"no USB device could be listed: /sys/bus/usb/devices: No such file or directory; /dev/bus/usb: "
          "Permission denied"}},
        {"folders do not matter once devices are listed", {1, {}, missing}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_gaps(c.gaps), c.texts) << c.name;
    }
}

// Only a listing that read nothing at all says so; a gap beside readable devices does not.
TEST(ListingGaps, NothingReadable) {
    const std::vector<UsbFolderProblem> missing = {{"/sys/bus/usb/devices", "No such file or directory"}};
    struct Case {
        const char* name;
        ListingGaps gaps;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"everything seen", {4, {}, {}}, std::nullopt},
        {"nothing plugged in", {0, {}, {}}, std::nullopt},
        {"no folders",
         {0, {}, missing},
         "no USB device could be listed: /sys/bus/usb/devices: No such file or directory"},
        {"permission denied on every device",
         {3, {{"Access", 3}}, {}},
         "permission denied on 3 of 3 USB device(s); their names and serial numbers were not read"},
        {"permission denied on some", {3, {{"Access", 2}}, {}}, std::nullopt},
        {"denied and gone", {3, {{"Access", 2}, {"NoDevice", 1}}, {}}, std::nullopt},
        {"every device gone", {2, {{"NoDevice", 2}}, {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nothing_readable(c.gaps), c.text) << c.name;
    }
}

// The window is told the counts and folders to word the cause itself, and nothing when all was read.
TEST(ListingGaps, AccessGapsForTheWindow) {
    const std::vector<UsbFolderProblem> missing = {{"/sys/bus/usb/devices", "No such file or directory"}};
    struct Case {
        const char* name;
        ListingGaps gaps;
        std::optional<std::string> json;
    };
    const std::vector<Case> cases = {
        {"everything seen", {4, {}, {}}, std::nullopt},
        {"nothing plugged in", {0, {}, {}}, std::nullopt},
        {"denied on some",
         {5, {{"Access", 3}}, {}},
         R"({"listed":5,"denied":3,"unopened":0,"folders":[],"nothingReadable":false})"},
        {"denied and gone",
         {4, {{"Access", 3}, {"NoDevice", 1}}, {}},
         R"({"listed":4,"denied":3,"unopened":1,"folders":[],"nothingReadable":false})"},
        {"denied on every device",
         {3, {{"Access", 3}}, {}},
         R"({"listed":3,"denied":3,"unopened":0,"folders":[],"nothingReadable":true})"},
        {"no folders",
         {0, {}, missing},
         R"({"listed":0,"denied":0,"unopened":0,"folders":[{"folder":"/sys/bus/usb/devices","reason":"No such file or directory"}],"nothingReadable":true})"},
        {"folders do not matter once devices are listed", {1, {}, missing}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto gaps = access_gaps(c.gaps);
        EXPECT_EQ(gaps.has_value(), c.json.has_value()) << c.name;
        if (gaps && c.json) {
            EXPECT_EQ(vokta::json::encode_text(*gaps), *c.json) << c.name;
        }
    }
}

// A caller that lists every few seconds warns when the gaps change, not on every listing.
TEST(ListingGaps, RepeatedGapsDropToDebug) {
    const ListingGaps denied{2, {{"Access", 2}}, {}};
    const ListingGaps fine{2, {}, {}};
    ListingGapLog log;
    vokta::log::testing::CapturedLog captured;
    const auto levels = [&] {
        std::vector<vokta::log::Level> out;
        for (const auto& event : captured.events()) {
            EXPECT_EQ(event.target, "vokta_pal");
            out.push_back(event.level);
        }
        captured.clear();
        return out;
    };
    using vokta::log::Level;

    log.report(denied);
    EXPECT_EQ(levels(), std::vector<Level>{Level::Warn});
    log.report(denied);
    EXPECT_EQ(levels(), std::vector<Level>{Level::Debug});
    log.report(fine);
    EXPECT_EQ(levels(), std::vector<Level>{});
    log.report(denied);
    EXPECT_EQ(levels(), std::vector<Level>{Level::Warn});
    log.report(ListingGaps{3, {{"Access", 2}}, {}});
    EXPECT_EQ(levels(), std::vector<Level>{Level::Warn});
}

}  // namespace
}  // namespace vokta_pal
