#include "testing/cloud_service/request_checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "common/base64.hpp"

namespace vokta::testing::cloud {
namespace {

const std::string kInfoJson =
    R"({"install_id":"i","client_type":"desktop","platform":"windows","os_version":"",)"
    R"("app_version":"1.0","app_channel":"hm","device_name":"Vokta Desktop","language":"en-US",)"
    R"("dist_area":0})";

void set_header(SeenRequest& request, std::string_view name, std::string value) {
    for (auto& [key, existing] : request.headers) {
        if (key == name) {
            existing = std::move(value);
            return;
        }
    }
}

// A signed GET of a signature-bound path, as the client sends it.
SeenRequest signed_request() {
    SeenRequest request{
        .method = "GET",
        .target = "/api/v1/profiles/p1/runtime-config?v=1",
        .path = "/profiles/p1/runtime-config",
        .headers = {{"Host", "127.0.0.1"},
                    {"User-Agent", "Vokta/1.0"},
                    {"Accept-Encoding", "gzip"},
                    {"Accept", "application/json"},
                    {"Accept-Language", "en-US"},
                    {"X-Vokta-Client-Version", "1.0"},
                    {"X-Vokta-Client-Info", common::base64url_encode(kInfoJson)},
                    {"Authorization", "Token tok"},
                    {"X-Vokta-Timestamp", "1700000000"},
                    {"X-Vokta-Nonce", "1700000000000-0123456789ab-0123456789ab"},
                    {"X-Vokta-Body-SHA256", sha256_hex("")},
                    {"X-Vokta-Signature", ""}},
        .body = "",
    };
    const std::string canonical = "GET\n" + request.target + "\n\n" + sha256_hex("") +
                                  "\n1700000000\n1700000000000-0123456789ab-0123456789ab\n" +
                                  sha256_hex(*request.header("X-Vokta-Client-Info"));
    set_header(request, "X-Vokta-Signature", hmac_sha256_hex("sec", canonical));
    return request;
}

CheckContext context() {
    return CheckContext{
        .base_path = "/api/v1",
        .signed_templates = default_signed_templates(),
        .secret_for = [](std::string_view token) -> std::optional<std::string> {
            if (token == "tok") return "sec";
            return std::nullopt;
        },
    };
}

TEST(RequestChecks, AWellFormedSignedRequestPasses) {
    EXPECT_THAT(check_request(signed_request(), context()), ::testing::IsEmpty());
}

TEST(RequestChecks, FindEachFaultOfARequest) {
    struct Case {
        const char* name;
        std::function<void(SeenRequest&)> spoil;
        const char* fault;
    };
    const Case cases[] = {
        {"headers out of order", [](SeenRequest& r) { std::swap(r.headers[3], r.headers[4]); }, "header set or order"},
        {"signature of another secret",
         [](SeenRequest& r) { set_header(r, "X-Vokta-Signature", hmac_sha256_hex("x", "y")); },
         "signature does not verify"},
        {"body hash of another body", [](SeenRequest& r) { r.body = "{}"; }, "body hash does not match"},
        {"nonce without its random parts", [](SeenRequest& r) { set_header(r, "X-Vokta-Nonce", "1700000000000"); },
         "nonce form"},
        {"timestamp in milliseconds with a fraction",
         [](SeenRequest& r) { set_header(r, "X-Vokta-Timestamp", "1700000000.5"); },
         "timestamp is not decimal seconds"},
        {"padded client info",
         [](SeenRequest& r) {
             static const std::string padded = kInfoJson + "x";
             set_header(r, "X-Vokta-Client-Info", common::base64_encode(padded));
         },
         "client info"},
        {"bearer scheme", [](SeenRequest& r) { set_header(r, "Authorization", "Bearer tok"); }, "authorization form"},
        {"unsigned bound path", [](SeenRequest& r) { r.headers.resize(8); }, "not signed"},
        {"signed unbound path",
         [](SeenRequest& r) {
             r.path = "/profiles";
             r.target = "/api/v1/profiles";
         },
         "signed though it need not be"},
    };
    for (const Case& c : cases) {
        SeenRequest request = signed_request();
        c.spoil(request);
        EXPECT_THAT(check_request(request, context()), ::testing::Contains(::testing::HasSubstr(c.fault))) << c.name;
    }
}

}  // namespace
}  // namespace vokta::testing::cloud
