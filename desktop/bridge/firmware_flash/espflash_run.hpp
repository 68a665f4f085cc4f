#pragma once
// The flashing tool's runs of one flash: board-info to learn the flash size, then one write-bin
// per segment, each a child process whose output lines are read as they come. Every run of a
// flash shares one deadline and one cancel, so a tool that hangs is killed and the flash fails.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/bridge/firmware_flash/flash_progress.hpp"
#include "desktop/bridge/firmware_flash/image_retarget.hpp"
#include "platform/child_process.hpp"

namespace vokta::firmware_flash {

// What every tool run of one flash is made with.
struct ToolRun {
    std::filesystem::path tool;
    // Handed to the tool as one argument, never through a shell.
    std::string port;
    std::optional<std::uint32_t> baud;
    std::shared_ptr<FlashPhase> phase;
    std::shared_ptr<BoardIdentity> identity;
    // Called with every output line as it was printed (for the "log" events).
    std::function<void(std::string_view line)> emit_line;
    // The flash's end: a run still going then is killed.
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<const platform::ProcessCancel> cancel;
};

// subcommand, "--port", port, and "--baud", rate only when a rate is given.
std::vector<std::string> espflash_args(std::string_view subcommand, std::string_view port,
                                       std::optional<std::uint32_t> baud);

// Runs the tool with `args`; its progress figures move the phase floor to offset + f x scale.
std::expected<void, std::string> run_espflash(const ToolRun& run, const std::vector<std::string>& args, float offset,
                                              float scale);

// The board's flash-size code from board-info; none (after a warning) when the run fails or the
// size is not one of the known ones. The identity lines it printed are kept either way.
std::optional<std::uint8_t> read_board_info(const ToolRun& run);

// A segment as retargeting sees it.
struct ImageSegment {
    std::string_view name;
    bool esp_image = false;
    std::filesystem::path source;
    std::span<const std::uint8_t> bytes;
};

// One file per segment, in order: its own source, or the retargeted copy staged in `staging` as
// "<name>.bin". Without a code every segment keeps its source.
std::expected<std::vector<std::filesystem::path>, std::string> retarget_images(std::span<const ImageSegment> segments,
                                                                               std::optional<std::uint8_t> code,
                                                                               const std::filesystem::path& staging);

struct SegmentWrite {
    std::string_view name;
    std::uint32_t flash_offset = 0;
    std::size_t bytes = 0;
    std::filesystem::path file;
    // Staged by retarget_images in a private folder (not the installed image itself).
    bool staged = false;
};

// The write-bin arguments of one segment; only the last one resets the board after its write.
std::vector<std::string> write_args(const ToolRun& run, const SegmentWrite& segment, bool last);

// Writes the segments in order, each moving the floor by its share of all bytes; the first
// failure ends it as "<name>: <failure>". A staged file is checked right before its write (its
// folder and itself still the user's alone, its length as staged); one that changed fails the
// write as "<name>: staged image changed: <how>" without running the tool.
std::expected<void, std::string> write_segments(const ToolRun& run, std::span<const SegmentWrite> segments);

}  // namespace vokta::firmware_flash
