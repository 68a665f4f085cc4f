#include "core/drivers/package_key.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::core::drivers {
namespace {

constexpr std::string_view kExampleKey = "drv_e92448b0d216652676ef3f84bbb1e227";

json::Value parsed(std::string_view text) { return json::parse(text).value(); }

TEST(DriverPackageKey, TheDocumentedDossiersGiveTheirKeys) {
    EXPECT_EQ(driver_package_key(parsed(
                  R"({"template_version":"vokta-driver-temp-v1",
                      "target":{"hardware_id":" usb\\vid_18d1&pid_4ee2&mi_01 "},
                      "os":{"name":"Windows"}})")),
              kExampleKey);
    EXPECT_EQ(driver_package_key(parsed(
                  R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},
                      "os":{"name":"windows","arch":"ARM64"}})")),
              "drv_d2687399ab3444e55c1f81300adf490a");
}

enum class Expect { example, other, none };

struct KeyCase {
    const char* name;
    const char* dossier;
    Expect expect;
};

// Each dossier against the documented example: the same key, another key, or none.
const KeyCase kKeyCases[] = {
    {"upper case and no blanks", R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"}})", Expect::example},
    {"tab and line feed around", R"({"target":{"hardware_id":"\tusb\\VID_18d1&pid_4EE2&mi_01\n"}})", Expect::example},
    {"unicode white space around", "{\"target\":{\"hardware_id\":\"\u3000USB\\\\VID_18D1&PID_4EE2&MI_01\u00a0\"}}",
     Expect::example},
    {"os WIN", R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},"os":{"name":"WIN"}})", Expect::example},
    {"os windows with blanks",
     R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},"os":{"name":"  windows "}})", Expect::example},
    {"os winnt", R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},"os":{"name":"winnt"}})", Expect::other},
    {"os not an object", R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},"os":"linux"})", Expect::example},
    {"arch null", R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},"os":{"arch":null}})", Expect::example},
    {"arch AMD64", R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},"os":{"arch":"AMD64"}})",
     Expect::example},
    {"arch x86_64", R"({"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"},"os":{"arch":"x86_64"}})",
     Expect::other},
    {"blank template", R"({"template_version":"  ","target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"}})",
     Expect::example},
    {"numeric template", R"({"template_version":1,"target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"}})",
     Expect::example},
    {"template in other case",
     R"({"template_version":"VOKTA-driver-temp-v1","target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01"}})",
     Expect::other},
    {"other members ignored",
     R"({"schema_version":7,"request_kind":"x","driver_kind":"y",
         "target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01","match_scope":"device","vid":"1","pid":"2","mi":null},
         "selected_interface":{"class":"0xff"},"device_context":{"windows_name":"P"},
         "safety_flags":{"is_hub":true}})",
     Expect::example},
    {"not an object", R"(["USB\\VID_18D1&PID_4EE2&MI_01"])", Expect::none},
    {"no target", R"({"os":{"name":"windows"}})", Expect::none},
    {"target not an object", R"({"target":"USB\\VID_18D1&PID_4EE2&MI_01"})", Expect::none},
    {"no hardware id", R"({"target":{}})", Expect::none},
    {"numeric hardware id", R"({"target":{"hardware_id":5}})", Expect::none},
    {"null hardware id", R"({"target":{"hardware_id":null}})", Expect::none},
    {"empty hardware id", R"({"target":{"hardware_id":""}})", Expect::none},
    {"blank hardware id", R"({"target":{"hardware_id":" \t\r\n "}})", Expect::none},
};

TEST(DriverPackageKey, NormalisationDecidesWhichDossiersShareAKey) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        const std::string key = driver_package_key(parsed(c.dossier));
        switch (c.expect) {
            case Expect::example: EXPECT_EQ(key, kExampleKey); break;
            case Expect::none: EXPECT_EQ(key, ""); break;
            case Expect::other:
                EXPECT_NE(key, kExampleKey);
                ASSERT_EQ(key.size(), 36u);
                EXPECT_EQ(key.substr(0, 4), "drv_");
                EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 4), std::string::npos);
                break;
        }
    }
}

TEST(DriverPackageKey, OnlyAsciiLettersAreFolded) {
    const std::string lower = driver_package_key(parsed("{\"target\":{\"hardware_id\":\"USB\\\\VID_\u00e9\"}}"));
    const std::string upper = driver_package_key(parsed("{\"target\":{\"hardware_id\":\"usb\\\\vid_\u00c9\"}}"));
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower.size(), 36u);
}

TEST(DriverPackageKey, ABarInsideAFieldIsCopiedUnescaped) {
    const std::string a = driver_package_key(parsed(R"({"template_version":"t|USB\\A","target":{"hardware_id":"B"}})"));
    const std::string b = driver_package_key(parsed(R"({"template_version":"t","target":{"hardware_id":"USB\\A|B"}})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 36u);
}

}  // namespace
}  // namespace vokta::core::drivers
