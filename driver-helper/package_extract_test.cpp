#include "driver-helper/package_extract.hpp"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "common/sha256.hpp"
#include "common/zip/testing/zip_builder.hpp"
#include "driver-helper/own_folders.hpp"
#include "platform/atomic_file.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::driver_helper::bind {
namespace {

using common::testing::build_zip;
using Member = common::testing::ZipMember;
using Kind = Member::Kind;

constexpr std::string_view kPackageHardwareId = "USB\\VID_18D1&PID_4EE7&MI_00";
const std::string kPackageInf =
    "[Version]\r\nProvider=\"Vokta\"\r\n[Models]\r\n%Dev%=Install, usb\\vid_18d1&pid_4ee7&mi_00\r\n";

// UTF-16LE with its byte-order mark, as some tools save INFs.
std::string utf16(std::string_view text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

class PackageExtraction : public ::testing::Test {
protected:
    PackageExtraction() { std::filesystem::create_directories(staged()); }

    std::filesystem::path staged() const { return folder_.path() / "staged"; }
    std::filesystem::path scratch() const { return folder_.path() / "scratch"; }
    std::filesystem::path extracted() const { return scratch() / "package"; }
    // The scratch folder held as bind holds it, made when missing.
    platform::OwnFolder held() const { return open_named_folder(scratch(), "inf_io").value(); }

    std::filesystem::path stage(const std::string& bytes) const {
        const auto path = staged() / "package.zip";
        testing::write_file(path, bytes);
        return path;
    }

    HelperResult<ExtractedPackage> extract(const std::vector<Member>& members,
                                           const std::optional<std::string>& sha256 = std::nullopt) const {
        // An archive of no members is its end record alone.
        const std::string bytes = members.empty() ? std::string("PK\x05\x06", 4) + std::string(18, '\0')
                                                  : build_zip(members);
        return extract_package(stage(bytes), held(), kPackageHardwareId, sha256);
    }

    std::vector<std::string> extracted_names() const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(extracted())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(extracted())) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    }

    testing::ScratchFolder folder_;
};

TEST_F(PackageExtraction, FileMembersLandFlatAndTheInfAndCatAreNamed) {
    testing::write_file(extracted() / "stale.txt", "from an earlier bind");
    const auto package = extract({{"drv/", "", Kind::folder},
                                  {"drv/x.inf", kPackageInf},
                                  {"drv/x.cat", "catalogue"},
                                  {"drv/link.inf", "x.inf", Kind::link},
                                  {"readme.txt", "hello"}});
    ASSERT_TRUE(package) << package.error().message;
    EXPECT_EQ(package->inf_path, extracted() / "x.inf");
    EXPECT_EQ(package->cat_path, extracted() / "x.cat");
    EXPECT_EQ(extracted_names(), (std::vector<std::string>{"readme.txt", "x.cat", "x.inf"}));
    EXPECT_EQ(platform::read_file(extracted() / "x.cat").value(), "catalogue");
}

TEST_F(PackageExtraction, ArchivesThatCannotBeInstalledAreRefusedWithTheirCode) {
    struct Case {
        std::string what;
        std::vector<Member> members;
        std::string code;
        std::vector<std::string> left{};  // what the extraction folder holds afterwards
    };
    const std::vector<Case> cases{
        {"empty", {}, "driver_package_missing_inf"},
        {"two INFs",
         {{"a/x.inf", kPackageInf}, {"b/y.INF", kPackageInf}, {"x.cat", "c"}},
         "driver_package_multiple_inf"},
        {"two CATs", {{"x.inf", kPackageInf}, {"a/x.cat", "c"}, {"b/x.Cat", "c"}}, "driver_package_multiple_cat"},
        {"no CAT", {{"x.inf", kPackageInf}, {"readme.txt", "r"}}, "driver_package_missing_cat"},
        {"only a linked INF", {{"x.inf", "y.inf", Kind::link}, {"x.cat", "c"}}, "driver_package_missing_inf"},
        {"a UTF-16 INF", {{"x.inf", utf16(kPackageInf)}, {"x.cat", "c"}}, "driver_package_hwid_mismatch", {"x.inf"}},
        {"an INF for another interface",
         {{"x.cat", "c"}, {"x.inf", "usb\\vid_18d1&pid_4ee7&mi_01"}},
         "driver_package_hwid_mismatch",
         {"x.cat", "x.inf"}},
        {"duplicate base names",
         {{"x.inf", kPackageInf}, {"x.cat", "c"}, {"a/readme.txt", "1"}, {"b/README.TXT", "2"}},
         "driver_package_duplicate_member",
         {"readme.txt", "x.cat", "x.inf"}},
        {"an encrypted member",
         {{"x.inf", kPackageInf}, {"x.cat", "c", Kind::file, true}},
         "driver_package_read_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(scratch());
        const auto package = extract(c.members);
        ASSERT_FALSE(package);
        EXPECT_EQ(package.error().code, c.code) << package.error().message;
        EXPECT_EQ(extracted_names(), c.left);
    }
}

TEST_F(PackageExtraction, MemberNamesWindowsWouldReadAsSomethingElseAreRefused) {
    for (const std::string name : {"a/..", "x:stream.txt", "CON", "con.txt", "Aux.tar.gz", "nul", "PRN.log", "COM1",
                                   "com9.txt", "LPT1.inf.bak", "drv\\lpt5", "x.inf.", "readme.txt "}) {
        SCOPED_TRACE(name);
        const auto package = extract({{"x.inf", kPackageInf}, {"x.cat", "c"}, {name, "bytes"}});
        ASSERT_FALSE(package);
        EXPECT_EQ(package.error().code, "driver_package_bad_member");
        EXPECT_EQ(package.error().message, "invalid package member name: " + name);
    }
    for (const std::string name : {"COM0", "COM10", "console.txt", "LPT", "nul_file", ".hidden", "a..b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_refused_member_name(name));
    }
}

TEST_F(PackageExtraction, PackagesOverTheCapAreRefusedBeforeAnyMemberIsRead) {
    const std::string at_cap(kMaxPackageBytes / 2, '\0');
    const auto large = extract({{"x.inf", kPackageInf}, {"x.cat", "c"}, {"a.bin", at_cap}, {"b.bin", at_cap + "!"}});
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code, "driver_package_too_large");
    EXPECT_FALSE(std::filesystem::exists(extracted()));

    const auto path = stage("");
    std::filesystem::resize_file(path, kMaxPackageBytes + 1);
    const auto file = extract_package(path, held(), kPackageHardwareId, std::nullopt);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().code, "driver_package_too_large");
}

TEST_F(PackageExtraction, OnlyTheVerifiedBytesFromTheUsersOwnFolderAreTaken) {
    const std::string bytes = build_zip({{"x.inf", kPackageInf}, {"x.cat", "c"}});
    const std::string hash = common::sha256_hex(bytes);
    const auto path = stage(bytes);
    std::string upper = hash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(extract_package(path, held(), kPackageHardwareId, upper));

    const auto swapped = extract_package(path, held(), kPackageHardwareId, std::string(64, 'a'));
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().code, "package_sha256_mismatch");

    std::filesystem::remove_all(extracted());
    std::filesystem::permissions(staged(), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    const auto shared = extract_package(path, held(), kPackageHardwareId, hash);
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error().code, "driver_package_open_failed");
    EXPECT_FALSE(std::filesystem::exists(extracted()));
    std::filesystem::permissions(staged(), std::filesystem::perms::others_write, std::filesystem::perm_options::remove);

    std::filesystem::create_symlink(path, staged() / "link.zip");
    const auto linked = extract_package(staged() / "link.zip", held(), kPackageHardwareId, hash);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().code, "driver_package_open_failed");

    const auto missing = extract_package(staged() / "missing.zip", held(), kPackageHardwareId, hash);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "driver_package_open_failed");
    EXPECT_TRUE(missing.error().message.starts_with("open package.zip " + (staged() / "missing.zip").string() + ": "));

    const auto not_zip = extract_package(stage("not a zip"), held(), kPackageHardwareId, std::nullopt);
    ASSERT_FALSE(not_zip);
    EXPECT_EQ(not_zip.error().code, "driver_package_bad_zip");
}

TEST_F(PackageExtraction, AnExtractionFolderThatIsALinkIsRefusedAndItsTargetKept) {
    testing::write_file(folder_.path() / "elsewhere" / "keep.txt", "keep");
    std::filesystem::create_directories(scratch());
    std::filesystem::create_directory_symlink(folder_.path() / "elsewhere", extracted());
    const auto package = extract({{"x.inf", kPackageInf}, {"x.cat", "c"}});
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().code, "driver_package_extract_failed");
    EXPECT_EQ(platform::read_file(folder_.path() / "elsewhere" / "keep.txt").value(), "keep");

    std::filesystem::remove(extracted());
    testing::write_file(extracted() / "inner" / "keep.txt", "inner");
    std::filesystem::create_directory_symlink(folder_.path() / "elsewhere", extracted() / "inner" / "out");
    EXPECT_TRUE(extract({{"x.inf", kPackageInf}, {"x.cat", "c"}}));
    EXPECT_EQ(platform::read_file(folder_.path() / "elsewhere" / "keep.txt").value(), "keep");
}

}  // namespace
}  // namespace vokta::driver_helper::bind
