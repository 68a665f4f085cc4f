#include "driver-helper/driver_store.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace vokta::driver_helper::bind {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_blank(std::string_view line) { return common::trim(line).empty(); }

// The value of every line with a colon, by position; an empty value is none.
std::vector<std::optional<std::string>> block_values(const std::vector<std::string_view>& block) {
    std::vector<std::optional<std::string>> values;
    for (const std::string_view line : block) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view value = common::trim(line.substr(colon + 1));
        values.push_back(value.empty() ? std::nullopt : std::optional<std::string>(value));
    }
    return values;
}

std::optional<std::string> at(const std::vector<std::optional<std::string>>& values, std::size_t index) {
    return index < values.size() ? values[index] : std::nullopt;
}

std::vector<std::vector<std::string_view>> blocks_of(std::string_view text) {
    std::vector<std::vector<std::string_view>> blocks(1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (is_blank(line)) {
            if (!blocks.back().empty()) blocks.emplace_back();
        } else {
            blocks.back().push_back(line);
        }
    }
    if (blocks.back().empty()) blocks.pop_back();
    return blocks;
}

}  // namespace

bool is_published_name(std::string_view name) {
    const std::string folded = lower(name);
    if (folded.size() < 8 || !folded.starts_with("oem") || !folded.ends_with(".inf")) return false;
    const std::string_view digits = std::string_view(folded).substr(3, folded.size() - 7);
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_vokta(const std::optional<std::string>& original_name, const std::optional<std::string>& provider_name,
              const std::optional<std::string>& signer_name) {
    if (original_name && lower(common::trim(*original_name)).starts_with("vokta")) return true;
    if (provider_name) {
        // Every white-space character goes, inside the text too ("Vok ta", "VOKTA\t").
        std::string squeezed;
        const std::string_view text = *provider_name;
        for (std::size_t pos = 0; pos < text.size();) {
            const common::Utf8Char c = common::decode_utf8_char(text, pos);
            if (!(c.valid && common::is_unicode_white_space(c.code_point))) squeezed.append(text.substr(pos, c.length));
            pos += c.length;
        }
        const std::string word = lower(squeezed);
        if (word == "vokta" || word == "merzo") return true;
    }
    return signer_name && lower(common::trim(*signer_name)) == kMakerSigningName;
}

std::vector<TempDriverEntry> parse_enum_drivers(std::string_view text) {
    std::vector<TempDriverEntry> entries;
    for (const auto& block : blocks_of(text)) {
        const auto values = block_values(block);
        const auto published = at(values, 0);
        if (!published || !is_published_name(*published)) continue;
        TempDriverEntry entry{.published_name = *published,
                              .original_name = at(values, 1),
                              .provider_name = at(values, 2),
                              .class_name = at(values, 3),
                              .class_guid = at(values, 4),
                              .driver_version = at(values, 5),
                              .signer_name = at(values, 6)};
        entry.is_vokta = is_vokta(entry.original_name, entry.provider_name, entry.signer_name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

HelperResult<std::vector<TempDriverEntry>> enum_temp_drivers(const PnputilRunner& pnputil) {
    const auto run = pnputil({"/enum-drivers"}, kPnputilListLimit);
    if (!run) return std::unexpected(HelperError{"pnputil_spawn", "spawn pnputil failed: " + run.error()});
    if (run->exit_code != 0) {
        return std::unexpected(HelperError{"pnputil_enum_failed", "pnputil /enum-drivers exit " +
                                                                      exit_text(run->exit_code) +
                                                                      "; stderr=" + trimmed(run->stderr_text)});
    }
    return parse_enum_drivers(run->stdout_text);
}

HelperResult<std::vector<TempDriverEntry>> live_product_set(const PnputilRunner& pnputil) {
    auto entries = enum_temp_drivers(pnputil);
    if (!entries) return entries;
    std::erase_if(*entries, [](const TempDriverEntry& entry) { return !entry.is_vokta; });
    return entries;
}

const TempDriverEntry* find_live(const std::vector<TempDriverEntry>& live, std::string_view name) {
    const std::string folded = lower(name);
    for (const TempDriverEntry& entry : live) {
        if (lower(entry.published_name) == folded) return &entry;
    }
    return nullptr;
}

}  // namespace vokta::driver_helper::bind
