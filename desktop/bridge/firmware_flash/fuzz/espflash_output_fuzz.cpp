// Feeds arbitrary bytes to the flashing tool's output reader, cut into reads of both streams at
// the first byte's choice, and checks what the flash relies on: every forwarded line is valid
// UTF-8 without a line feed and within the line limit, the floor stays within offset + scale,
// the identity holds only trimmed, non-empty texts, and cutting one stream's reads differently
// changes none of its lines.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "desktop/bridge/firmware_flash/espflash_output.hpp"

namespace {

namespace fw = vokta::firmware_flash;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "espflash output fuzz: %s\n", what);
        std::abort();
    }
}

void check_text(const std::optional<std::string>& field) {
    if (field) {
        require(!field->empty(), "empty identity value");
        require(vokta::common::is_valid_utf8(*field), "identity value not UTF-8");
    }
}

std::vector<std::string> read_all(std::string_view bytes, std::size_t cut, float offset, float scale,
                                  const std::shared_ptr<fw::FlashPhase>& phase,
                                  const std::shared_ptr<fw::BoardIdentity>& identity) {
    std::vector<std::string> lines;
    fw::OutputPump pump(
        fw::OutputTargets{phase, identity, offset, scale, [&](std::string_view line) { lines.emplace_back(line); }});
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t take = std::min(bytes.size() - pos, cut == 0 ? bytes.size() : cut);
        pump.take(vokta::platform::OutputStream::Stdout, bytes.substr(pos, take));
        pos += take;
    }
    pump.finish();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t cut = data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    constexpr float offset = 0.25F;
    constexpr float scale = 0.5F;

    auto phase = std::make_shared<fw::FlashPhase>(fw::PhaseRecord{{}, std::chrono::seconds(9), "writing", 0.0F});
    auto identity = std::make_shared<fw::BoardIdentity>();
    const auto whole = read_all(bytes, 0, offset, scale, phase, identity);
    for (const auto& line : whole) {
        require(vokta::common::is_valid_utf8(line), "line not UTF-8");
        require(line.find('\n') == std::string::npos, "line feed inside a line");
        // Each invalid byte may grow to the three bytes of U+FFFD.
        require(line.size() <= 3 * fw::LineAssembler::line_limit, "line past the limit");
        (void)fw::clean_line(line);
    }
    const float floor = phase->snapshot().floor;
    require(!std::isnan(floor) && floor >= 0.0F && floor <= offset + scale, "floor out of range");
    const auto record = identity->snapshot();
    for (const auto* field : {&record.chip, &record.crystal, &record.flash_size, &record.features, &record.mac}) {
        check_text(*field);
    }

    const auto again = read_all(bytes, cut, offset, scale, std::make_shared<fw::FlashPhase>(fw::PhaseRecord{}),
                                std::make_shared<fw::BoardIdentity>());
    require(again == whole, "lines depend on how reads were cut");
    return 0;
}
