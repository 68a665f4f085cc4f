#include "desktop/diagnostics/diag_session/diag_file.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"

namespace vokta::diag_session {

namespace fs = std::filesystem;

namespace {

bool jsonl_extension(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext.size() == 6 && std::equal(ext.begin(), ext.end(), ".jsonl", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

}  // namespace

void write_line(const fs::path& path, std::string_view type, std::string_view key, const json::Value& record) {
    std::string text;
    try {
        json::Value body = record;
        json::sort_keys(body);
        text = json::to_string(json::map_object({{std::string(key), std::move(body)}, {"type", std::string(type)}}));
    } catch (const std::exception& e) {
        VOKTA_LOG_WARN(log_target, std::string("diag session encode failed: ") + e.what());
        return;
    }
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        VOKTA_LOG_WARN(log_target,
                       "diag session open failed: " + std::error_code(errno, std::generic_category()).message(),
                       {"path", path.string()});
        return;
    }
    text.push_back('\n');
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        VOKTA_LOG_WARN(log_target,
                       "diag session write failed: " + std::error_code(errno, std::generic_category()).message(),
                       {"path", path.string()});
    }
}

void prune_folder(const fs::path& dir) {
    struct Entry {
        fs::path path;
        std::uintmax_t size = 0;
        fs::file_time_type written;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        return;
    }
    for (const auto& item : it) {
        std::error_code item_ec;
        if (!item.is_regular_file(item_ec) || !jsonl_extension(item.path())) {
            continue;
        }
        Entry entry{item.path(), item.file_size(item_ec), item.last_write_time(item_ec)};
        if (!item_ec) {
            entries.push_back(std::move(entry));
        }
    }
    std::ranges::sort(entries, [](const Entry& a, const Entry& b) { return a.written > b.written; });
    std::uintmax_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        total += entries[i].size;
        if (i < prune_keep_files && total <= prune_budget_bytes) {
            continue;
        }
        std::error_code remove_ec;
        if (!fs::remove(entries[i].path, remove_ec) && remove_ec) {
            VOKTA_LOG_WARN(log_target, "diag session prune failed: " + remove_ec.message(),
                           {"path", entries[i].path.string()});
        }
    }
}

}  // namespace vokta::diag_session
