#include "desktop/bridge/firmware_flash/espflash_run.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/bridge/firmware_flash/espflash_output.hpp"
#include "desktop/bridge/firmware_flash/log_target.hpp"
#include "platform/plain_file.hpp"
#include "platform/private_folder.hpp"

namespace vokta::firmware_flash {

namespace {

std::string exit_text(int code) {
    if (code < 0 || (static_cast<unsigned int>(code) & 0x80000000U) != 0) {
        return fmt::format("exit code: 0x{:x}", static_cast<unsigned int>(code));
    }
    return fmt::format("exit code: {}", code);
}

// The tool reads a staged image by its path, so right before it does, the image must still be
// this user's own file, of the length staged, in a folder nobody else may change: what it then
// reads is what was staged.
std::expected<void, std::string> check_staged(const SegmentWrite& segment) {
    if (auto folder = platform::check_private_folder(segment.file.parent_path()); !folder) {
        return std::unexpected("folder " + folder.error().text);
    }
    if (auto file = platform::check_private_file(segment.file); !file) {
        return std::unexpected(file.error().text);
    }
    std::error_code failed;
    const auto length = std::filesystem::file_size(segment.file, failed);
    if (failed) return std::unexpected(failed.message());
    if (length != segment.bytes) return std::unexpected(fmt::format("{} bytes, staged {}", length, segment.bytes));
    return {};
}

}  // namespace

std::vector<std::string> espflash_args(std::string_view subcommand, std::string_view port,
                                       std::optional<std::uint32_t> baud) {
    std::vector<std::string> args{std::string(subcommand), "--port", std::string(port)};
    if (baud) {
        args.emplace_back("--baud");
        args.push_back(std::to_string(*baud));
    }
    return args;
}

std::expected<void, std::string> run_espflash(const ToolRun& run, const std::vector<std::string>& args, float offset,
                                              float scale) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(run.deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
        return std::unexpected(std::string("espflash timed out"));
    }
    OutputPump pump(OutputTargets{run.phase, run.identity, offset, scale, run.emit_line});
    platform::ProcessSpec spec;
    spec.argv.push_back(run.tool.string());
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.timeout = left;
    spec.on_output = [&pump](platform::OutputStream stream, std::string_view chunk) { pump.take(stream, chunk); };
    spec.cancel = run.cancel;
    const auto outcome = platform::run_process(spec);
    if (!outcome) {
        return std::unexpected("spawn_failed: " + outcome.error().text);
    }
    pump.finish();
    if (outcome->cancelled) {
        return std::unexpected(std::string("espflash cancelled"));
    }
    if (outcome->timed_out) {
        return std::unexpected(std::string("espflash timed out"));
    }
    if (outcome->exit_code == 0) {
        return {};
    }
    if (outcome->exit_code) {
        return std::unexpected("espflash exited with " + exit_text(*outcome->exit_code));
    }
    return std::unexpected(fmt::format("espflash exited with signal: {}", outcome->signal.value_or(0)));
}

std::optional<std::uint8_t> read_board_info(const ToolRun& run) {
    if (auto ran = run_espflash(run, espflash_args("board-info", run.port, run.baud), 0.0F, 0.0F); !ran) {
        VOKTA_LOG_WARN(log_target, "board-info failed, flashing without retargeting: " + ran.error(),
                       {"port", run.port});
        return std::nullopt;
    }
    const auto reported = run.identity ? run.identity->snapshot().flash_size : std::nullopt;
    if (reported) {
        if (const auto code = size_code_of(*reported)) {
            return code;
        }
    }
    VOKTA_LOG_WARN(log_target, "flash size not recognised, flashing the images exactly as built", {"port", run.port},
                   {"reported", reported.value_or("-")});
    return std::nullopt;
}

std::expected<std::vector<std::filesystem::path>, std::string> retarget_images(std::span<const ImageSegment> segments,
                                                                               std::optional<std::uint8_t> code,
                                                                               const std::filesystem::path& staging) {
    std::vector<std::filesystem::path> files;
    for (const auto& segment : segments) {
        if (!code || !segment.esp_image) {
            files.push_back(segment.source);
            continue;
        }
        auto changed = retarget_image(segment.bytes, *code);
        if (!changed) {
            return std::unexpected(fmt::format("{}: {}", segment.name, changed.error()));
        }
        if (!*changed) {
            files.push_back(segment.source);
            continue;
        }
        const auto staged = staging / (std::string(segment.name) + ".bin");
        const auto& bytes = (*changed)->bytes;
        if (auto written = platform::write_new_file(
                staged, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            !written) {
            return std::unexpected(fmt::format("staging {} failed: {}", segment.name, written.error().text));
        }
        VOKTA_LOG_INFO(log_target, "retargeted firmware image at the board's flash size", {"segment", segment.name},
                       {"from", (*changed)->from ? size_label(*(*changed)->from) : std::string_view("?")},
                       {"to", size_label(*code)});
        files.push_back(staged);
    }
    return files;
}

std::vector<std::string> write_args(const ToolRun& run, const SegmentWrite& segment, bool last) {
    auto args = espflash_args("write-bin", run.port, run.baud);
    args.emplace_back("--after");
    args.emplace_back(last ? "hard-reset" : "no-reset");
    args.push_back(fmt::format("0x{:x}", segment.flash_offset));
    args.push_back(segment.file.string());
    return args;
}

std::expected<void, std::string> write_segments(const ToolRun& run, std::span<const SegmentWrite> segments) {
    std::size_t sum = 0;
    for (const auto& segment : segments) {
        sum += segment.bytes;
    }
    const auto total = static_cast<float>(std::max<std::size_t>(sum, 1));
    float offset = 0.0F;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        if (segment.staged) {
            if (auto unchanged = check_staged(segment); !unchanged) {
                return std::unexpected(fmt::format("{}: staged image changed: {}", segment.name, unchanged.error()));
            }
        }
        const float share = static_cast<float>(segment.bytes) / total;
        const auto args = write_args(run, segment, i + 1 == segments.size());
        VOKTA_LOG_INFO(log_target, "writing firmware segment", {"port", run.port}, {"segment", segment.name},
                       {"addr", args[args.size() - 2]}, {"bytes", segment.bytes}, {"source", segment.file.string()});
        if (auto ran = run_espflash(run, args, offset, share); !ran) {
            return std::unexpected(fmt::format("{}: {}", segment.name, ran.error()));
        }
        offset += share;
    }
    return {};
}

}  // namespace vokta::firmware_flash
