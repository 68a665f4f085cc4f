#pragma once
// Reading the flashing tool's output: its bytes cut into lines, the progress figures ("37%",
// "12/48") that move the phase floor, the board's "key: value" identity lines, and every line
// handed on as it was printed. The tool is an outside program: nothing it prints is trusted to
// be valid text or to end its lines.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/bridge/firmware_flash/flash_progress.hpp"
#include "platform/child_process.hpp"

namespace vokta::firmware_flash {

// The first token (split at Unicode white space) that reads as "v%" with 0 <= v <= 100, giving
// v / 100, or as "a/b" with b > 0 and a <= b, giving a / b.
std::optional<float> parse_progress_fraction(std::string_view line);

// The line without terminal escape sequences (ESC '[' up to a final byte 0x40-0x7E, ESC and one
// other character, a lone ESC at the end), trimmed of white space.
std::string clean_line(std::string_view line);

// The (lower-cased key, value) of a cleaned "key: value" line whose value is not empty.
std::optional<std::pair<std::string, std::string>> identity_pair(std::string_view cleaned);

// Cuts one stream's bytes into lines: each ends at a line feed, which is removed together with one
// carriage return before it. Invalid UTF-8 is replaced by U+FFFD, so every line is text; a line
// longer than `line_limit` bytes is cut there so that a tool that never ends its line cannot make
// the buffer grow without bound.
class LineAssembler {
public:
    static constexpr std::size_t line_limit = 16 * 1024;

    // The lines completed by `chunk`.
    std::vector<std::string> push(std::string_view chunk);
    // What is left without a final line feed, as a last line; none when nothing is left.
    std::optional<std::string> finish();

private:
    std::string pending_;
};

// Where a run's output lines go and what they move: the phase floor by offset + fraction x scale,
// the board identity, the log, and a "log" event per line.
struct OutputTargets {
    std::shared_ptr<FlashPhase> phase;
    std::shared_ptr<BoardIdentity> identity;
    float offset = 0.0F;
    float scale = 0.0F;
    std::function<void(std::string_view line)> emit_line;
};

// Handles one line as read (line feed removed): progress, identity, log, event.
void handle_output_line(const OutputTargets& targets, std::string_view line);

// Both streams of one tool run, each cut into lines of its own.
class OutputPump {
public:
    explicit OutputPump(OutputTargets targets) : targets_(std::move(targets)) {}
    // For run_process: every chunk of either stream.
    void take(platform::OutputStream stream, std::string_view chunk);
    // After the tool's end: the unterminated rest of each stream.
    void finish();

private:
    OutputTargets targets_;
    LineAssembler out_;
    LineAssembler err_;
};

}  // namespace vokta::firmware_flash
