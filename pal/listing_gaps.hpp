#pragma once
// What a device listing could not see: devices it could not open to read their names, and the
// folders behind a list that came out empty. The listing still succeeds; the gaps go to the log
// so that an empty or nameless list says why.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "platform/usb_device_properties.hpp"

namespace vokta_pal {

struct ListingGaps {
    std::size_t listed = 0;
    // Devices that could not be opened, by libusb error name ("Access", "NoDevice", ...).
    std::map<std::string, std::size_t> unopened;
    // Looked at only when nothing was listed.
    std::vector<vokta::platform::UsbFolderProblem> folder_problems;
};

// One text per gap; none when the listing saw everything.
std::vector<std::string> describe_gaps(const ListingGaps& gaps);

// Why nothing on USB could be read: no device listed behind missing or unreadable folders, or
// permission denied on every listed device. None when anything could be read, or when nothing
// is plugged in.
std::optional<std::string> nothing_readable(const ListingGaps& gaps);

// The gaps as the window shows them: counts and folders, which the web app words in its own
// language, and whether nothing could be read at all.
struct UsbFolderGap {
    std::string folder;
    std::string reason;
    friend bool operator==(const UsbFolderGap&, const UsbFolderGap&) = default;
};

struct UsbAccessGaps {
    std::uint64_t listed = 0;
    std::uint64_t denied = 0;    // permission denied
    std::uint64_t unopened = 0;  // could not be opened for any other reason
    std::vector<UsbFolderGap> folders;
    bool nothing_readable = false;
    friend bool operator==(const UsbAccessGaps&, const UsbAccessGaps&) = default;
};

// None when the listing saw everything it listed.
std::optional<UsbAccessGaps> access_gaps(const ListingGaps& gaps);

// Logs the gaps of each listing: at warn when they differ from the previous listing's, at debug
// while they repeat, so that a caller listing every few seconds does not fill the log.
class ListingGapLog {
public:
    void report(const ListingGaps& gaps);

private:
    std::mutex mutex_;
    std::vector<std::string> previous_;
};

}  // namespace vokta_pal

template <>
struct vokta::json::Record<vokta_pal::UsbFolderGap> {
    using T = vokta_pal::UsbFolderGap;
    static constexpr std::string_view name = "UsbFolderGap";
    static constexpr auto fields = std::tuple{field("folder", &T::folder), field("reason", &T::reason)};
};

template <>
struct vokta::json::Record<vokta_pal::UsbAccessGaps> {
    using T = vokta_pal::UsbAccessGaps;
    static constexpr std::string_view name = "UsbAccessGaps";
    static constexpr auto fields = std::tuple{field("listed", &T::listed), field("denied", &T::denied),
                                              field("unopened", &T::unopened), field("folders", &T::folders),
                                              field("nothingReadable", &T::nothing_readable)};
};
