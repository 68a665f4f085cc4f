// The exact JSON the web app receives for each payload, and the two hand-offs of calibration
// records to the sweep and the raw test.
#include "desktop/cursor_link/link_payloads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"

namespace vokta::cursor_link {
namespace {

struct TextCase {
    const char* label;
    std::string text;
    std::string expected;
};

void expect_texts(const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.label;
    }
}

TEST(LinkPayloads, StatusLeavesOutWhatItDoesNotKnow) {
    CursorLinkStatus offline;
    offline.phase = "offline";
    expect_texts({
        {"linked by a pairing-code PING",
         payload_text(CursorLinkStatus{"connected", "Phone", std::nullopt, "compatible", std::nullopt, std::nullopt,
                                       "lan", "none"}),
         R"({"phase":"connected","name":"Phone","negotiation":"compatible","route":"lan","switchReason":"none"})"},
        {"over the bridge after a HELLO",
         payload_text(CursorLinkStatus{"connected", "Pixel", "key-1", "compatible", "2.4.1", 1, "usbEsp32", "usbUp"}),
         R"({"phase":"connected","name":"Pixel","deviceKey":"key-1","negotiation":"compatible",)"
         R"("appVersion":"2.4.1","appProtocol":1,"route":"usbEsp32","switchReason":"usbUp"})"},
        {"refused HELLO",
         payload_text(CursorLinkStatus{"incompatible", std::nullopt, std::nullopt, "appOutdated", "1.0", 0,
                                       std::nullopt, std::nullopt}),
         R"({"phase":"incompatible","negotiation":"appOutdated","appVersion":"1.0","appProtocol":0})"},
        {"offline after unpairing", payload_text(offline), R"({"phase":"offline"})"},
    });
}

TEST(LinkPayloads, CalRecordsNameTheirKindFirst) {
    RawTestDisplay display{"s1", "main", 1080, 2400, 1, 540, 1200, -3};
    RawTestGeometry geometry{display, {0.0, 24.5, 1080.0, 2400.0}, {1080, 2400}, "real", 2, {"noInsets"}, "RAW", 7};
    // The phone's own text: its blanks, member order, repeated member and number forms stay.
    auto state = std::make_shared<const std::string>(
        R"({"unknownToUs": {"deep": [1, 2.50]}, "displays": [{"id": 0}], "displays": 1e0})");
    const std::string display_members =
        R"("sessionId":"s1","target":"main","wPx":1080,"hPx":2400,"rotation":1,"capW":540,"capH":1200,"displayId":-3)";
    const std::string geometry_members =
        display_members +
        R"(,"windowBounds":[0.0,24.5,1080.0,2400.0],"realMetrics":[1080,2400],"selectedSource":"real",)"
        R"("resourceOrientation":2,"degraded":["noInsets"],"raw":"RAW","readySeq":7})";
    expect_texts({
        {"device", payload_text(CalRecord{CalDevice{{"Google", "google", "shiba", "Pixel 8", 1080, 2400, 2.625, 34}}}),
         R"({"kind":"device","fingerprint":{"manufacturer":"Google","brand":"google","device":"shiba",)"
         R"("model":"Pixel 8","natW":1080,"natH":2400,"density":2.625,"api":34}})"},
        {"rot", payload_text(CalRecord{RotationRecord{3, 2400, 1080}}),
         R"({"kind":"rot","surfaceRotation":3,"wPx":2400,"hPx":1080})"},
        {"displayDirty", payload_text(CalRecord{CalDisplayDirty{"fold"}}),
         R"({"kind":"displayDirty","reason":"fold"})"},
        {"displayState passes the document through",
         payload_text(CalRecord{DisplayStateRecord{18446744073709551615U, state}}),
         R"({"kind":"displayState","topologyEpoch":18446744073709551615,"state":)" + *state + "}"},
        {"rawTestReady", payload_text(CalRecord{CalRawTestReady{display, "RAW", 4}}),
         R"({"kind":"rawTestReady",)" + display_members + R"(,"raw":"RAW","readySeq":4})"},
        {"rawTestReady2", payload_text(CalRecord{CalRawTestReady2{geometry}}),
         R"({"kind":"rawTestReady2",)" + geometry_members},
        {"rawTestGeom", payload_text(CalRecord{CalRawTestGeom{geometry}}),
         R"({"kind":"rawTestGeom",)" + geometry_members},
        {"rawTestError", payload_text(CalRecord{CalRawTestError{"s1", "no_surface", "d", "RAW"}}),
         R"({"kind":"rawTestError","sessionId":"s1","code":"no_surface","diagnostics":"d","raw":"RAW"})"},
        {"rawTestHit",
         payload_text(CalRecord{CalRawTestHit{"s1", "main", 0, 4, 4098, 1, 1, 10.5, 20.0, 5.25, 10.0, 123, 120}}),
         R"({"kind":"rawTestHit","sessionId":"s1","target":"main","actionMasked":0,"deviceId":4,"source":4098,)"
         R"("toolType":1,"pointerCount":1,"rawX":10.5,"rawY":20.0,"x":5.25,"y":10.0,"eventTimeMs":123,"downTimeMs":120})"},
    });
}

TEST(LinkPayloads, TransfersAndCacheReadsHaveTheirFixedShapes) {
    expect_texts({
        {"progress", payload_text(BlobTransferProgress{"progress", "esp32Usb", 512, 4096, std::nullopt}),
         R"({"phase":"progress","kind":"esp32Usb","received":512,"total":4096})"},
        {"error", payload_text(BlobTransferProgress{"error", "esp32Usb", 0, 4096, "blob_stalled"}),
         R"({"phase":"error","kind":"esp32Usb","received":0,"total":4096,"code":"blob_stalled"})"},
        {"no rotation yet", payload_text(std::optional<RotationRecord>{}), "null"},
        {"no display state yet", payload_text(std::optional<DisplayStateRecord>{}), "null"},
        {"rotation", payload_text(std::optional<RotationRecord>{RotationRecord{1, 2400, 1080}}),
         R"({"surfaceRotation":1,"wPx":2400,"hPx":1080})"},
        {"display state",
         payload_text(std::optional<DisplayStateRecord>{
             DisplayStateRecord{9, std::make_shared<const std::string>(R"([ true ])")}}),
         R"({"topologyEpoch":9,"state":[ true ]})"},
    });
}

TEST(LinkPayloads, RecordsReachARunningSweepOnly) {
    CursorLinkState state(nullptr);
    forward_to_sweep(state, CalRecord{CalDisplayDirty{"nobody listens"}});

    auto inbox = std::make_shared<SweepInbox>(4);
    *state.sweep_inbox.lock() = SweepHandle{inbox, "sweep-1", std::make_shared<std::atomic<bool>>(false)};
    forward_to_sweep(state, CalRecord{CalDisplayDirty{"first"}});
    const auto got = inbox->try_pop();
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<CalDisplayDirty>(got->report).reason, "first");

    inbox->close();
    forward_to_sweep(state, CalRecord{CalDisplayDirty{"too late"}});
    EXPECT_EQ((*state.sweep_inbox.lock())->inbox, inbox);  // the sweep removes its own inbox
}

TEST(LinkPayloads, ReadinessIsNotedOnlyInARunningRawTest) {
    CursorLinkState state(nullptr);
    state.note_raw_test_ready(5, 2);
    EXPECT_FALSE(*state.raw_test.lock());

    RawTestSession running;
    running.ready_display_id = 1;
    *state.raw_test.lock() = running;
    state.note_raw_test_ready(5, 2);
    const auto session = *state.raw_test.lock();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->ready_seq, 5U);
    EXPECT_EQ(session->ready_display_id, 2);
}

}  // namespace
}  // namespace vokta::cursor_link
