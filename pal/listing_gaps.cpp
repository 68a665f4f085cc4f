#include "pal/listing_gaps.hpp"

#include <fmt/format.h>

#include "common/log/log.hpp"

namespace vokta_pal {
namespace {

constexpr const char* kGapLogTarget = "vokta_pal";

}  // namespace

std::vector<std::string> describe_gaps(const ListingGaps& gaps) {
    std::vector<std::string> out;
    for (const auto& [reason, count] : gaps.unopened) {
        if (reason == "Access") {
            out.push_back(fmt::format("permission denied on {} of {} USB device(s); their names and serial "
                                      "numbers were not read",
                                      count, gaps.listed));
        } else {
            out.push_back(fmt::format("{} of {} USB device(s) could not be opened ({}); their names and "
                                      "serial numbers were not read",
                                      count, gaps.listed, reason));
        }
    }
    if (gaps.listed == 0 && !gaps.folder_problems.empty()) {
        std::string folders;
        for (const auto& problem : gaps.folder_problems) {
            if (!folders.empty()) folders += "; ";
            folders += problem.folder.string() + ": " + problem.reason;
        }
        out.push_back("no USB device could be listed: " + folders);
    }
    return out;
}

void ListingGapLog::report(const ListingGaps& gaps) {
    const std::vector<std::string> texts = describe_gaps(gaps);
    bool repeated = false;
    {
        const std::lock_guard lock(mutex_);
        repeated = texts == previous_;
        previous_ = texts;
    }
    for (const std::string& text : texts) {
        if (repeated) {
            VOKTA_LOG_DEBUG(kGapLogTarget, text);
        } else {
            VOKTA_LOG_WARN(kGapLogTarget, text);
        }
    }
}

}  // namespace vokta_pal
