#include "driver-helper/envelope.hpp"

#include <gtest/gtest.h>

#include "common/build_info.hpp"
#include "platform/host.hpp"

namespace vokta::driver_helper {
namespace {

std::string tail() {
    return R"("helper_version":")" + std::string(common::kAppVersion) + R"(","platform":")" +
           std::string(platform::host_platform_name()) + "\"";
}

TEST(Envelope, AFailureHoldsOnlyCodeAndMessageAndKeepsTheTraceId) {
    HelperEnvelope envelope = make_envelope(std::unexpected(HelperError{"not_found", "no such node"}));
    envelope.trace_id = "t-1";
    const EncodedEnvelope encoded = encode_envelope(envelope);
    EXPECT_FALSE(encoded.fallback);
    EXPECT_EQ(encoded.text, R"({"ok":false,"error":{"code":"not_found","message":"no such node"},)" + tail() +
                                R"(,"trace_id":"t-1"})");
}

TEST(Envelope, TextThatIsNotUtf8GivesTheInternalFallbackWithoutTraceId) {
    HelperEnvelope envelope = make_envelope(std::unexpected(HelperError{"bad", "value \xff\xfe echoed"}));
    envelope.trace_id = "t";
    const EncodedEnvelope encoded = encode_envelope(envelope);
    EXPECT_TRUE(encoded.fallback);
    EXPECT_EQ(encoded.text,
              R"({"ok":false,"error":{"code":"internal","message":"encode failed: a string is not valid UTF-8"},)" +
                  tail() + "}");
    EXPECT_EQ(kMinimalEnvelope.size(), 40u);
}

TEST(Envelope, AbsentValuesInsideDataAreNull) {
    DeviceInterface node;
    node.instance_id = "USB\\X";
    const std::string text = encode_envelope(make_envelope(InspectData{{node}})).text;
    EXPECT_NE(text.find(R"("class":null,"class_guid":null)"), std::string::npos) << text;
    EXPECT_EQ(text.find("dossier"), std::string::npos);
    EXPECT_TRUE(text.starts_with(R"({"ok":true,"data":{"kind":"inspect","interfaces":[{"instance_id":"USB\\X")"));
}

}  // namespace
}  // namespace vokta::driver_helper
