// The QR code SVG: the version a text needs at level M, the limit, the exact markup, and texts
// read back by a real QR reader after ImageMagick drew the SVG.
#include "desktop/lan/services/qr_svg.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "common/json/decode.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/lan/services/qr_svg_commands.hpp"
#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::lan_upload {
namespace {

// Lower-case letters: only byte mode holds them.
std::string bytes_only_text(std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

// The error-correction bits of the format information beside the top left finder: modules (0, 8)
// and (1, 8) hold its two highest bits under the mask 0x5412; 0 stands for level M.
int level_bits(const QrSymbol& symbol) {
    const auto dark = [&](int x, int y) { return symbol.dark[static_cast<std::size_t>(y * symbol.width + x)]; };
    return ((dark(0, 8) ? 1 : 0) ^ 1) << 1 | ((dark(1, 8) ? 1 : 0) ^ 0);
}

TEST(QrSvg, TheSmallestVersionAtLevelMAndNoFurther) {
    struct Case {
        const char* label;
        std::string text;
        std::optional<int> width;  // none: the encoder fails
    };
    const Case cases[] = {
        {"empty", "", 21},
        // 14 bytes fill version 1 at M; 15 would still fit it at L.
        {"14 bytes", bytes_only_text(14), 21},
        {"15 bytes", bytes_only_text(15), 25},
        {"2331 bytes", bytes_only_text(2331), 177},
        {"2332 bytes", bytes_only_text(2332), std::nullopt},
        {"digits pack tighter", std::string(3000, '7'), 133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto symbol = encode_qr(c.text);
        if (!c.width) {
            ASSERT_FALSE(symbol);
            EXPECT_EQ(symbol.error(), "qr_encode_failed");
            EXPECT_EQ(qr_svg(c.text), std::unexpected(std::string("qr_encode_failed")));
            continue;
        }
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->width, *c.width);
        EXPECT_EQ(level_bits(*symbol), 0) << "level M, never raised where the data leaves room";
    }
}

TEST(QrSvg, TheMarkupOfTheSymbol) {
    const auto svg = qr_svg("");
    ASSERT_TRUE(svg);
    const std::string head =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" shape-rendering="crispEdges" width="100%" )"
        R"(height="100%"><rect width="29" height="29" fill="#fff"/><g fill="#000">)";
    ASSERT_EQ(svg->substr(0, head.size()), head);
    // The finder pattern's corner comes first; the symbol's last module is the last one drawn.
    EXPECT_EQ(svg->substr(head.size(), 43), R"(<rect x="4" y="4" width="1" height="1"/><re)");
    EXPECT_TRUE(svg->ends_with("</g></svg>"));
    EXPECT_EQ(svg->find('\n'), std::string::npos);

    const auto symbol = encode_qr("");
    std::size_t dark = 0;
    for (const bool module : symbol->dark) dark += module ? 1 : 0;
    std::size_t rects = 0;
    for (std::size_t at = svg->find("<rect x="); at != std::string::npos; at = svg->find("<rect x=", at + 1)) ++rects;
    EXPECT_EQ(rects, dark);

    // Hand-made symbol: the bottom right module at W + 3.
    const QrSymbol tiny{2, {true, false, false, true}};
    EXPECT_EQ(qr_symbol_svg(tiny),
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" shape-rendering="crispEdges" )"
              R"(width="100%" height="100%"><rect width="10" height="10" fill="#fff"/><g fill="#000">)"
              R"(<rect x="4" y="4" width="1" height="1"/><rect x="5" y="5" width="1" height="1"/></g></svg>)");

    const auto largest = qr_svg(bytes_only_text(2331));
    ASSERT_TRUE(largest);
    EXPECT_TRUE(largest->starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 185 185")"));
}

TEST(QrSvg, TheCommandAnswersTheSvgOrTheFailure) {
    commands::testing::FakeApp app;
    const auto call = [&](std::string_view args) {
        auto recorded = commands::testing::recorded_call("qr_code_svg", *json::parse(args));
        EXPECT_TRUE(commands::dispatch(qr_svg_command_entries(), app, std::move(recorded.call)));
        return recorded.answer->value_or({false, "no answer"});
    };
    const auto [ok, text] = call(R"({"data":"https://example.com/c"})");
    EXPECT_TRUE(ok);
    EXPECT_EQ(*json::parse(text), json::Value(*qr_svg("https://example.com/c")));
    EXPECT_EQ(call(R"({"data":")" + bytes_only_text(2332) + R"("})"),
              std::pair(false, std::string(R"("qr_encode_failed")")));
    EXPECT_FALSE(call("{}").first);
}

// Draws the SVG with ImageMagick and reads it with zbarimg, which stand in for a phone's camera;
// zbarimg gives the bytes as they are, without a line end.
std::string read_back(const std::string& svg) {
    vokta::testing::ScratchFolder folder;
    vokta::testing::write_file(folder.path() / "code.svg", svg);
    platform::ProcessSpec draw;
    // One pixel a module, then scaled up without smoothing, so every module stays sharp.
    draw.argv = {"convert", "-density", "96",   (folder.path() / "code.svg").string(), "-flatten", "-filter",
                 "point",   "-resize",  "400%", (folder.path() / "code.png").string()};
    draw.timeout = std::chrono::seconds(60);
    const auto drawn = platform::run_process(draw);
    if (!drawn || drawn->exit_code != 0) {
        ADD_FAILURE() << "convert: " << (drawn ? drawn->stderr_text : drawn.error().text);
        return {};
    }
    platform::ProcessSpec read;
    read.argv = {"zbarimg", "--quiet", "--raw", "-Sbinary", (folder.path() / "code.png").string()};
    read.timeout = std::chrono::seconds(60);
    const auto scanned = platform::run_process(read);
    if (!scanned || scanned->exit_code != 0) {
        ADD_FAILURE() << "zbarimg: " << (scanned ? scanned->stderr_text : scanned.error().text);
        return {};
    }
    return scanned->stdout_text;
}

TEST(QrSvg, AReaderGetsTheTextBack) {
    const std::string texts[] = {
        R"(http://192.168.1.20:8421/upload?t=0123456789abcdef0123456789abcdef)",
        "上传截图到底图收件箱",
        bytes_only_text(2331),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        const auto svg = qr_svg(text);
        ASSERT_TRUE(svg);
        EXPECT_EQ(read_back(*svg), text);
    }
}

}  // namespace
}  // namespace vokta::lan_upload
