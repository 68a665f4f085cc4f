// Image preparation before an upload: admission by name, decoding by content, painting on white,
// the quality ladder, the names sent and the gate on concurrent preparations.
#include "core/basemaps/prepare.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/api/signing.hpp"
#include "core/basemaps/image_codec.hpp"
#include "core/basemaps/test_images.hpp"
#include "testing/eventually.hpp"

namespace vokta::core::basemaps {
namespace {

using testing::jpeg_claiming;
using testing::png_claiming;
using testing::png_file;
using testing::solid;
using testing::webp_claiming;
using testing::webp_file;
using ::testing::ElementsAre;

TEST(PrepareUpload, AdmitsByNameAndReadsByContent) {
    const std::string png = png_file(4, 4, solid(4, 4, {10, 20, 30, 255}));
    struct Case {
        const char* name;
        std::string bytes;
        std::string file_name;
        std::optional<std::string> code;  // none: prepared
    };
    const Case cases[] = {
        {"empty", "", "photo.png", "basemap_empty_file"},
        {"empty, bad name", "", "photo.gif", "basemap_empty_file"},
        {"no extension", png, "photo", "basemap_unsupported_type"},
        {"empty extension", png, "photo.", "basemap_unsupported_type"},
        {"gif", png, "photo.gif", "basemap_unsupported_type"},
        {"space after the extension", png, "photo.png ", "basemap_unsupported_type"},
        {"a png named jpg", png, "photo.JPG", std::nullopt},
        {"a png named jpeg", png, "photo.jpeg", std::nullopt},
        {"a gif named png", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "photo.png", "basemap_unreadable_image"},
        {"damaged png", png.substr(0, png.size() / 2), "photo.png", "basemap_unreadable_image"},
    };
    for (const Case& c : cases) {
        const auto prepared = prepare_upload(c.bytes, c.file_name, BaseMapSource::desktop_file);
        if (c.code) {
            ASSERT_FALSE(prepared) << c.name;
            EXPECT_EQ(prepared.error().code, *c.code) << c.name;
            EXPECT_FALSE(prepared.error().status) << c.name;
        } else {
            ASSERT_TRUE(prepared) << c.name << ": " << prepared.error().message.value_or("");
            EXPECT_EQ(prepared->content_type, "image/jpeg") << c.name;
            EXPECT_EQ(prepared->width, 4u) << c.name;
        }
    }
    EXPECT_EQ(content_type_for_name("maps.v2/photo.WebP"), "image/webp");
    EXPECT_EQ(content_type_for_name("maps.png/photo"), std::nullopt);
}

TEST(PrepareUpload, PaintsTransparencyOnWhite) {
    struct Case {
        std::vector<std::uint8_t> rgba;
        std::vector<std::uint8_t> rgb;
    };
    for (const Case& c : {Case{{255, 0, 0, 128}, {255, 127, 127}}, Case{{12, 34, 56, 0}, {255, 255, 255}},
                          Case{{12, 34, 56, 255}, {12, 34, 56}}, Case{{0, 0, 0, 1}, {254, 254, 254}}}) {
        EXPECT_EQ(flatten_on_white(RgbaImage{1, 1, c.rgba}), c.rgb);
    }
    // Through the whole preparation: the JPEG holds the painted colour (within its loss).
    const auto prepared = prepare_upload(png_file(16, 16, solid(16, 16, {255, 0, 0, 128})), "half.png",
                                         BaseMapSource::desktop_drag);
    ASSERT_TRUE(prepared);
    const auto decoded = decode_image(prepared->bytes);
    ASSERT_TRUE(decoded);
    EXPECT_NEAR(decoded->pixels[0], 255, 3);
    EXPECT_NEAR(decoded->pixels[1], 127, 3);
    EXPECT_NEAR(decoded->pixels[2], 127, 3);
    EXPECT_EQ(decoded->pixels[3], 255);
}

TEST(PrepareUpload, NamesTheJpegAfterTheTrimmedStem) {
    struct Case {
        const char* original;
        const char* sent;
    };
    for (const Case& c : {Case{"  C:\\maps\\My Map.final.png", "My Map.final.jpg"}, Case{"maps/name .png", "name.jpg"},
                          Case{".png", "basemap.jpg"}, Case{"maps/ .png", "basemap.jpg"},
                          Case{"a.b.c.webp", "a.b.c.jpg"}, Case{"\u3000shot\u00a0.png", "shot.jpg"}}) {
        EXPECT_EQ(jpeg_file_name(c.original), c.sent) << c.original;
    }
    const std::string webp = webp_file(2, 2, solid(2, 2, {1, 2, 3, 255}));
    const auto prepared = prepare_upload(webp, "a.b.c.webp", BaseMapSource::mobile_app);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->file_name, "a.b.c.jpg");
    EXPECT_EQ(prepared->content_type, "image/jpeg");
    EXPECT_EQ(prepared->sha256, api::signing::sha256_hex(prepared->bytes));
    EXPECT_NE(prepared->bytes, webp);
}

TEST(PrepareUpload, KeepsAGuideWebpUpToTheLimit) {
    // libwebp reads the RIFF container and ignores what follows it, so padding sets the size.
    const std::string webp = webp_file(3, 2, solid(3, 2, {9, 9, 9, 255}));
    const std::string at_limit = webp + std::string(kMaxUploadBytes - webp.size(), '\0');
    const auto kept = prepare_upload(at_limit, " guide.webp", BaseMapSource::guide_generated);
    ASSERT_TRUE(kept) << kept.error().message.value_or("");
    EXPECT_EQ(kept->bytes, at_limit);
    EXPECT_EQ(kept->file_name, " guide.webp");
    EXPECT_EQ(kept->content_type, "image/webp");
    EXPECT_EQ(kept->width, 3u);
    EXPECT_EQ(kept->height, 2u);

    const auto over = prepare_upload(at_limit + '\0', "guide.webp", BaseMapSource::guide_generated);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, "basemap_too_large");

    std::string damaged = at_limit + '\0';
    damaged.replace(20, 8, "garbage!");
    const auto unreadable = prepare_upload(damaged, "guide.webp", BaseMapSource::guide_generated);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, "basemap_unreadable_image");

    // A guide PNG is re-encoded like any other image.
    const auto png = prepare_upload(png_file(2, 2, solid(2, 2, {1, 2, 3, 4})), "guide.png",
                                    BaseMapSource::guide_generated);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->content_type, "image/jpeg");
}

TEST(PrepareUpload, TheLadderStopsAtTheFirstQualityThatFits) {
    const std::size_t fits = kMaxUploadBytes;
    const std::size_t over = kMaxUploadBytes + 1;
    struct Case {
        const char* name;
        std::map<int, std::size_t> sizes;  // a missing quality fails to encode
        std::vector<int> tried;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"fits at once", {{82, fits}}, {82}, std::nullopt},
        {"fits at 68", {{82, over}, {76, over}, {68, 100}}, {82, 76, 68}, std::nullopt},
        {"never fits", {{82, over}, {76, over}, {68, over}, {60, over}}, {82, 76, 68, 60}, "basemap_too_large"},
        {"encoding fails", {{82, over}}, {82, 76}, "basemap_unreadable_image"},
    };
    for (const Case& c : cases) {
        std::vector<int> tried;
        const auto result = jpeg_ladder([&](int quality) -> std::expected<std::string, std::string> {
            tried.push_back(quality);
            const auto size = c.sizes.find(quality);
            if (size == c.sizes.end()) return std::unexpected(std::string("no"));
            return std::string(size->second, 'j');
        });
        EXPECT_EQ(tried, c.tried) << c.name;
        if (c.code) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().code, *c.code) << c.name;
        } else {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(result->size(), c.sizes.at(c.tried.back())) << c.name;
        }
    }
}

TEST(PrepareUpload, RefusesAnImageOverThePixelBudgetFromItsHeader) {
    // A PNG header claiming 65535 x 65535 pixels: 16 GiB decoded, refused before any pixel.
    const auto decoded = decode_image(png_claiming(65535, 65535));
    ASSERT_FALSE(decoded);
    EXPECT_THAT(decoded.error(), ::testing::HasSubstr("65535x65535"));
    // The budget is the caller's: a small one refuses a small image.
    const std::string small = png_file(4, 4, solid(4, 4, {0, 0, 0, 255}));
    EXPECT_TRUE(decode_image(small, 64));
    EXPECT_FALSE(decode_image(small, 63));
}

TEST(PrepareUpload, AnImageLargerThanAnyScreenshotIsRefusedFromItsHeader) {
    using Claiming = std::string (*)(std::uint32_t, std::uint32_t);
    const std::pair<const char*, Claiming> formats[] = {
        {"PNG", png_claiming}, {"JPEG", jpeg_claiming}, {"WebP", webp_claiming}};
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        bool refused;
    };
    const Case cases[] = {
        {11585, 11585, true},  // a few hundred bytes claiming 512 MiB of pixels
        {8193, 64, true},      // a side longer than 8192
        {64, 8193, true},     {6001, 6000, true},    // more than 36 million pixels
        {8192, 4394, false},   // the longest side, and just under 36 million pixels
    };
    for (const auto& [format, claiming] : formats) {
        for (const Case& c : cases) {
            const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
            // What is not refused is decoded: it fails on the missing data, or (a lossless WebP
            // of one colour needs no data a pixel) gives the whole claimed image.
            const auto decoded = decode_image(claiming(c.width, c.height));
            const bool refused = !decoded && decoded.error().find(size) != std::string::npos;
            EXPECT_EQ(refused, c.refused)
                << format << " " << size << ": " << (decoded ? std::string("decoded") : decoded.error());
        }
    }
    const auto prepared = prepare_upload(png_claiming(11585, 11585), "bomb.png", BaseMapSource::mobile_qr);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().code, "basemap_unreadable_image");
}

TEST(PrepareUpload, AtMostTwoPreparationsRunAtOnce) {
    PreparationGate& gate = preparation_gate();
    std::optional<PreparationGate::Pass> first(std::in_place, gate.enter());
    const PreparationGate::Pass second = gate.enter();
    std::atomic<bool> done = false;
    std::thread third([&] {
        EXPECT_TRUE(prepare_upload(png_file(2, 2, solid(2, 2, {5, 5, 5, 255})), "t.png", BaseMapSource::desktop_file));
        done = true;
    });
    EXPECT_TRUE(vokta::testing::eventually([&] { return gate.waiting() == 1; }));
    EXPECT_FALSE(done);
    EXPECT_EQ(gate.inside(), 2u);
    first.reset();
    EXPECT_TRUE(vokta::testing::eventually([&] { return done.load(); }));
    third.join();
    EXPECT_EQ(gate.inside(), 1u);
}

TEST(UploadBodies, DeclareThePreparedBytes) {
    const PreparedUpload upload{.bytes = "abc",
                                .file_name = "m.jpg",
                                .content_type = "image/jpeg",
                                .sha256 = api::signing::sha256_hex("abc"),
                                .width = 7,
                                .height = 9};
    EXPECT_EQ(upload_session_body(upload, BaseMapSource::mobile_qr),
              R"({"source":"mobile_qr","originalFilename":"m.jpg","contentType":"image/jpeg",)"
              R"("sizeBytes":3,"width":7,"height":9,"sha256":")" +
                  upload.sha256 + R"("})");
    EXPECT_EQ(complete_upload_body(upload), R"({"actualSizeBytes":3,"sha256":")" + upload.sha256 + R"("})");
}

TEST(UploadBodies, TheHeadersAlwaysDeclareThePreparedType) {
    using Pairs = api::client::UploadHeaders;
    struct Case {
        std::map<std::string, std::string> given;
        Pairs sent;
    };
    const Case cases[] = {
        {{}, Pairs{{"Content-Type", "image/jpeg"}}},
        {{{"x-b", "2"}, {"X-A", "1"}}, Pairs{{"X-A", "1"}, {"x-b", "2"}, {"Content-Type", "image/jpeg"}}},
        {{{"content-type", "binary/octet-stream"}, {"a", "1"}}, Pairs{{"a", "1"}, {"content-type", "image/jpeg"}}},
        {{{"CONTENT-TYPE", "x"}, {"content-type", "y"}}, Pairs{{"CONTENT-TYPE", "image/jpeg"}, {"content-type", "y"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(upload_headers(c.given, "image/jpeg"), c.sent);
    }
}

TEST(BaseMapSourceLabels, ReadExactlyAndDefaultToDesktopFile) {
    struct Case {
        const char* text;
        BaseMapSource source;
    };
    for (const Case& c :
         {Case{"inbox", BaseMapSource::inbox}, Case{"mobile_app", BaseMapSource::mobile_app},
          Case{"mobile_qr", BaseMapSource::mobile_qr}, Case{"desktop_drag", BaseMapSource::desktop_drag},
          Case{"guide_generated", BaseMapSource::guide_generated}, Case{"Inbox", BaseMapSource::desktop_file},
          Case{"desktop_file", BaseMapSource::desktop_file}, Case{"", BaseMapSource::desktop_file},
          Case{"camera", BaseMapSource::desktop_file}}) {
        EXPECT_EQ(read_source(c.text), c.source) << c.text;
    }
    EXPECT_EQ(label(BaseMapSource::guide_generated), "guide_generated");
}

}  // namespace
}  // namespace vokta::core::basemaps
