#include "pal/listing_gaps.hpp"

#include <fmt/format.h>

#include "common/log/log.hpp"

namespace vokta_pal {
namespace {

constexpr const char* kGapLogTarget = "vokta_pal";
constexpr const char* kDenied = "Access";

std::string unopened_text(const std::string& reason, std::size_t count, std::size_t listed) {
    if (reason == kDenied) {
        return fmt::format(
            "permission denied on {} of {} USB device(s); their names and serial numbers "
            "were not read",
            count, listed);
    }
    return fmt::format(
        "{} of {} USB device(s) could not be opened ({}); their names and serial numbers "
        "were not read",
        count, listed, reason);
}

// The folders behind a list that came out empty; none once anything was listed.
std::optional<std::string> folders_text(const ListingGaps& gaps) {
    if (gaps.listed != 0 || gaps.folder_problems.empty()) return std::nullopt;
    std::string folders;
    for (const auto& problem : gaps.folder_problems) {
        if (!folders.empty()) folders += "; ";
        folders += problem.folder.string() + ": " + problem.reason;
    }
    return "no USB device could be listed: " + folders;
}

}  // namespace

std::vector<std::string> describe_gaps(const ListingGaps& gaps) {
    std::vector<std::string> out;
    for (const auto& [reason, count] : gaps.unopened) out.push_back(unopened_text(reason, count, gaps.listed));
    if (auto folders = folders_text(gaps)) out.push_back(std::move(*folders));
    return out;
}

std::optional<std::string> nothing_readable(const ListingGaps& gaps) {
    if (auto folders = folders_text(gaps)) return folders;
    const auto denied = gaps.unopened.find(kDenied);
    if (gaps.listed > 0 && denied != gaps.unopened.end() && denied->second == gaps.listed) {
        return unopened_text(kDenied, denied->second, gaps.listed);
    }
    return std::nullopt;
}

std::optional<UsbAccessGaps> access_gaps(const ListingGaps& gaps) {
    UsbAccessGaps out;
    out.listed = gaps.listed;
    for (const auto& [reason, count] : gaps.unopened) (reason == kDenied ? out.denied : out.unopened) += count;
    if (gaps.listed == 0) {
        for (const auto& problem : gaps.folder_problems)
            out.folders.push_back({problem.folder.string(), problem.reason});
    }
    if (out.denied == 0 && out.unopened == 0 && out.folders.empty()) return std::nullopt;
    out.nothing_readable = nothing_readable(gaps).has_value();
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
