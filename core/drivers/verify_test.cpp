// Package verification over real archives: each failure reason and its priority, where members
// may lie and how they are named, the manifest's part, and the record's JSON form.
#include "core/drivers/verify.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "common/json/decode.hpp"
#include "core/drivers/ascii.hpp"
#include "core/drivers/test_package.hpp"

namespace vokta::core::drivers {
namespace {

using testing::build_zip;
using testing::inf_text;
using testing::kCatalogue;
using testing::kHardwareId;
using testing::Member;
using enum VerificationStatus;

// How a test gives one expected hash, relative to the true one.
enum class Given { absent, right, upper, wrong, empty, trailing_space };

std::optional<std::string> expectation(Given given, const std::string& truth) {
    switch (given) {
        case Given::absent: return std::nullopt;
        case Given::right: return truth;
        case Given::upper: return to_ascii_upper(truth);
        case Given::wrong: return std::string(64, '0');
        case Given::empty: return std::string();
        case Given::trailing_space: return truth + " ";
    }
    return std::nullopt;
}

std::string utf16le(const std::string& ascii) {
    std::string out = "\xff\xfe";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const std::string kInf = inf_text();
const std::string kInfSha = sha256_hex(kInf);
const std::string kCatSha = sha256_hex(kCatalogue);
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

std::vector<Member> good() { return {{"driver/vokta.inf", kInf}, {"driver/vokta.cat", kCatalogue}}; }

struct VerifyCase {
    const char* name;
    std::function<std::string()> package;
    std::string hardware_id = kHardwareId;
    Given inf = Given::absent;
    Given cat = Given::absent;
    Given whole = Given::absent;
    std::optional<std::string> reason{};  // none: passes
    VerificationStatus inf_status = skipped;
    VerificationStatus cat_status = skipped;
    VerificationStatus package_status = skipped;
    VerificationStatus hardware_status = pass;
};

std::function<std::string()> zip_of(std::vector<Member> members) {
    return [members] { return build_zip(members); };
}

std::vector<Member> with(std::vector<Member> members, std::vector<Member> more) {
    members.insert(members.end(), more.begin(), more.end());
    return members;
}

const std::string kRightManifest = R"({"inf_sha256":")" + kInfSha + R"(","cat_sha256":")" + kCatSha + R"("})";
const std::string kWrongInfManifest = R"({"inf_sha256":")" + std::string(64, 'f') + R"("})";

// The early-failure rows: everything "fail" but the package hash and the signature check.
VerifyCase early(const char* name, std::function<std::string()> package, std::string reason) {
    return {.name = name,
            .package = std::move(package),
            .whole = Given::right,
            .reason = std::move(reason),
            .inf_status = fail,
            .cat_status = fail,
            .package_status = skipped,
            .hardware_status = fail};
}

const std::vector<VerifyCase>& cases() {
    static const std::vector<VerifyCase> all = {
        {.name = "nothing expected passes", .package = zip_of(good())},
        {.name = "every hash right",
         .package = zip_of(good()),
         .inf = Given::right,
         .cat = Given::right,
         .whole = Given::right,
         .inf_status = pass,
         .cat_status = pass,
         .package_status = pass},
        {.name = "no hardware id to test", .package = zip_of(good()), .hardware_id = "", .hardware_status = skipped},
        {.name = "wrong inf hash outranks the missing guid",
         .package = zip_of({{"a.inf", inf_text("USB\\VID_0000&PID_0000", false)}, {"a.cat", kCatalogue}}),
         .inf = Given::wrong,
         .reason = "inf_sha256_mismatch",
         .inf_status = fail,
         .hardware_status = fail},
        {.name = "wrong catalogue hash",
         .package = zip_of(good()),
         .cat = Given::wrong,
         .whole = Given::wrong,
         .reason = "cat_sha256_mismatch",
         .cat_status = fail,
         .package_status = fail},
        {.name = "wrong package hash",
         .package = zip_of(good()),
         .whole = Given::wrong,
         .reason = "package_sha256_mismatch",
         .package_status = fail},
        {.name = "hardware id not named",
         .package = zip_of({{"a.inf", inf_text("USB\\VID_0000&PID_0000")}, {"a.cat", kCatalogue}}),
         .reason = "hardware_id_not_in_inf",
         .hardware_status = fail},
        {.name = "no interface guid",
         .package = zip_of({{"a.inf", inf_text(kHardwareId, false)}, {"a.cat", kCatalogue}}),
         .reason = "winusb_interface_guid_missing"},
        {.name = "extensions in capitals",
         .package = zip_of({{"DRIVER.INF", kInf}, {"Driver.Cat", kCatalogue}}),
         .inf = Given::right,
         .cat = Given::right,
         .inf_status = pass,
         .cat_status = pass},
        {.name = "manifest in another folder",
         .package = zip_of(with(good(), {{"meta/manifest.json", kRightManifest}})),
         .inf_status = pass,
         .cat_status = pass},
        {.name = "manifest in capitals counts",
         .package = zip_of(with(good(), {{"Drivers/MANIFEST.JSON", kWrongInfManifest}})),
         .reason = "inf_sha256_mismatch",
         .inf_status = fail},
        {.name = "only the first manifest counts",
         .package = zip_of(with(good(), {{"a/manifest.json", kRightManifest}, {"b/manifest.json", kWrongInfManifest}})),
         .inf_status = pass,
         .cat_status = pass},
        {.name = "manifest array supplies nothing",
         .package = zip_of(with(good(), {{"manifest.json", "[" + kRightManifest + "]"}}))},
        {.name = "numeric inf hash in manifest supplies nothing",
         .package = zip_of(
             with(good(), {{"manifest.json", R"({"inf_sha256":5,"cat_sha256":")" + std::string(64, 'f') + R"("})"}})),
         .reason = "cat_sha256_mismatch",
         .cat_status = fail},
        {.name = "unparsable manifest supplies nothing",
         .package = zip_of(with(good(), {{"manifest.json", "{\"inf_sha256\":"}}))},
        {.name = "empty expected hash skips without the manifest",
         .package = zip_of(with(good(), {{"manifest.json", kWrongInfManifest}})),
         .inf = Given::empty},
        {.name = "upper-case expected hash", .package = zip_of(good()), .inf = Given::upper, .inf_status = pass},
        {.name = "expected hash with a trailing space",
         .package = zip_of(good()),
         .inf = Given::trailing_space,
         .reason = "inf_sha256_mismatch",
         .inf_status = fail},
        {.name = "prefix of the hardware id matches",
         .package = zip_of(good()),
         .hardware_id = "usb\\vid_18d1&pid_4ee2"},
        {.name = "folders and links are passed over",
         .package = zip_of(with(good(), {{"setup.inf/", "", Member::Kind::folder},
                                         {"other.inf", "a.inf", Member::Kind::link},
                                         {"x.cat", "a.cat", Member::Kind::link}}))},
        {.name = "utf-16 inf with a hardware id",
         .package = zip_of({{"a.inf", utf16le(kInf)}, {"a.cat", kCatalogue}}),
         .reason = "hardware_id_not_in_inf",
         .hardware_status = fail},
        {.name = "utf-16 inf without a hardware id",
         .package = zip_of({{"a.inf", utf16le(kInf)}, {"a.cat", kCatalogue}}),
         .hardware_id = "",
         .reason = "winusb_interface_guid_missing",
         .hardware_status = skipped},
        early(
            "not a zip", [] { return std::string("MZ this is no archive"); }, "bad_zip"),
        early("two infs", zip_of(with(good(), {{"other/b.INF", kInf}})), "multiple.inf"),
        early("two catalogues", zip_of(with(good(), {{"b.cat", kCatalogue}})), "multiple.cat"),
        early(
            "empty archive", [] { return kEmptyArchive; }, "missing.inf"),
        early("no inf", zip_of({{"a.cat", kCatalogue}}), "missing.inf"),
        early("no catalogue", zip_of({{"a.inf", kInf}}), "missing.cat"),
        early("encrypted member", zip_of(with(good(), {{"readme.txt", "secret", Member::Kind::file, true}})),
              "zip_read_failed:"),
    };
    return all;
}

TEST(VerifyDriverPackage, EachPackageGetsItsRecord) {
    for (const VerifyCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string package = c.package();
        const std::string package_sha = sha256_hex(package);
        const DriverPackageVerification got = verify_driver_package(
            package, {.hardware_id = c.hardware_id,
                      .inf_sha256 = expectation(c.inf, kInfSha),
                      .cat_sha256 = expectation(c.cat, kCatSha),
                      .package_sha256 = expectation(c.whole, package_sha)});
        if (c.reason && c.reason->ends_with(":")) {
            ASSERT_TRUE(got.failure_reason);
            EXPECT_THAT(*got.failure_reason, ::testing::StartsWith(*c.reason));
            EXPECT_GT(got.failure_reason->size(), c.reason->size());
        } else {
            EXPECT_EQ(got.failure_reason, c.reason);
        }
        EXPECT_EQ(got.passed, !c.reason);
        EXPECT_EQ(got.inf_sha256, c.inf_status);
        EXPECT_EQ(got.cat_sha256, c.cat_status);
        EXPECT_EQ(got.package_sha256, c.package_status);
        EXPECT_EQ(got.hardware_id_match, c.hardware_status);
        EXPECT_EQ(got.authenticode, skipped);
        EXPECT_EQ(got.observed_package_sha256, package_sha);
        const bool early_failure = c.reason && c.inf_status == fail && c.cat_status == fail &&
                                   c.package_status == skipped;
        if (early_failure) {
            EXPECT_EQ(got.observed_inf_sha256, std::nullopt);
            EXPECT_EQ(got.observed_cat_sha256, std::nullopt);
        } else {
            EXPECT_TRUE(got.observed_inf_sha256 && got.observed_inf_sha256->size() == 64);
            EXPECT_TRUE(got.observed_cat_sha256 && got.observed_cat_sha256->size() == 64);
        }
    }
}

TEST(VerifyDriverPackage, ArchivesDeclaringMoreThanTheCapAreRefusedBeforeInflating) {
    // Zeros deflate to almost nothing, so the archive is small while its members declare more.
    const std::string zeros(kMaxPackageContent / 2 + 1, '\0');
    const std::string package = build_zip(with(good(), {{"blob1.bin", zeros}, {"blob2.bin", zeros}}));
    ASSERT_LT(package.size(), kMaxPackageContent / 8);
    const auto got = verify_driver_package(package, {});
    EXPECT_EQ(got.failure_reason, "package_too_large");
    EXPECT_FALSE(got.passed);
    EXPECT_EQ(got.package_sha256, skipped);
    EXPECT_EQ(got.observed_inf_sha256, std::nullopt);

    const std::string at_cap(kMaxPackageContent - kInf.size() - kCatalogue.size(), '\0');
    EXPECT_TRUE(verify_driver_package(build_zip(with(good(), {{"blob.bin", at_cap}})), {}).passed);
}

TEST(VerifyDriverPackage, TheRecordLeavesAbsentMembersOut) {
    const std::string package = "no zip";
    EXPECT_EQ(json::encode_text(verify_driver_package(package, {})),
              R"({"infSha256":"fail","catSha256":"fail","packageSha256":"skipped",)"
              R"("hardwareIdMatch":"fail","authenticode":"skipped","passed":false,)"
              R"("failureReason":"bad_zip","observedPackageSha256":")" +
                  sha256_hex(package) + R"("})");
    const auto passed = verify_driver_package(build_zip(good()), {.hardware_id = kHardwareId});
    EXPECT_EQ(json::encode_text(passed), R"({"infSha256":"skipped","catSha256":"skipped","packageSha256":"skipped",)"
                                         R"("hardwareIdMatch":"pass","authenticode":"skipped","passed":true,)"
                                         R"("observedInfSha256":")" +
                                             kInfSha + R"(","observedCatSha256":")" + kCatSha +
                                             R"(","observedPackageSha256":")" + *passed.observed_package_sha256 +
                                             R"("})");
}

TEST(HashStatus, ComparesIgnoringAsciiCaseAndLength) {
    const std::string observed = sha256_hex("x");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hash_status(std::nullopt, observed), skipped);
    EXPECT_EQ(hash_status("", observed), skipped);
    EXPECT_EQ(hash_status(to_ascii_upper(observed), observed), pass);
    EXPECT_EQ(hash_status(observed.substr(1), observed), fail);
    EXPECT_EQ(hash_status(std::string(64, 'a'), observed), fail);
}

}  // namespace
}  // namespace vokta::core::drivers
