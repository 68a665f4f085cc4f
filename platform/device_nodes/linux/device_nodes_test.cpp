#include <fstream>

#include <gtest/gtest.h>

#include "platform/device_nodes/machine_folder.hpp"
#include "platform/device_nodes/process_elevation.hpp"
#include "platform/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

class MachineFolder : public ::testing::Test {
protected:
    void put(std::string_view name, std::string_view text) {
        std::ofstream(folder_.path() / name, std::ios::binary) << text;
    }
    std::shared_ptr<MapEnvironment> environment() {
        return std::make_shared<MapEnvironment>(
            MapEnvironment{{std::string(simulated_windows_variable), folder_.path().string()}});
    }
    linux_backend::ScratchFolder folder_;
};

std::optional<std::vector<std::uint8_t>> owned(std::optional<std::span<const std::uint8_t>> bytes) {
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::u16string> instance_id(const DeviceNodeSet& set, std::size_t buffer_units) {
    std::u16string buffer(buffer_units, u'?');
    const auto length = set.instance_id(DeviceNode{0}, buffer);
    if (!length) return std::nullopt;
    EXPECT_EQ(buffer[*length], 0) << "the id ends in a NUL";
    return buffer.substr(0, *length);
}

std::optional<std::vector<std::uint8_t>> service(const DeviceNodeSet& set) {
    return owned(set.registry_property(DeviceNode{0}, RegistryProperty::Service));
}

TEST_F(MachineFolder, NodesAsStoredWithWalkErrorsAndAServiceThatChangesFromAScan) {
    put(device_nodes_file, R"({"nodes":[
        {"instance_id":"USB\\A","registry":{"SPDRP_SERVICE":"usbser","SPDRP_HARDWAREID":["A","B"]},
         "service_from_scan":{"scan":2,"service":"WinUSB"}},
        {"enum_error":13}]})");
    const ScopedEnvironment scope(environment());
    const auto first = open_present_device_nodes();
    ASSERT_TRUE(first);
    const auto second = open_present_device_nodes();
    ASSERT_TRUE(second);
    EXPECT_EQ(service(**first), stored_string("usbser"));
    EXPECT_EQ(service(**second), stored_string("WinUSB"));
    EXPECT_EQ(owned((*first)->registry_property(DeviceNode{0}, RegistryProperty::HardwareId)),
              (std::vector<std::uint8_t>{'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0}));
    EXPECT_EQ((*first)->node(1).error(), 13u);
    EXPECT_EQ((*first)->node(2).error(), error_no_more_items);
    EXPECT_EQ(instance_id(**first, 512), u"USB\\A");
    EXPECT_EQ(instance_id(**first, 5), std::nullopt) << "no room for the NUL";
}

TEST_F(MachineFolder, OpenFailuresCarryTheHresultInTheSystemsForm) {
    put(device_nodes_file, R"({"open_error":{"hresult":"0x80070005","message":"Access is denied."}})");
    {
        const ScopedEnvironment scope(environment());
        const auto failed = open_present_device_nodes();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().hresult, 0x80070005u);
        EXPECT_EQ(failed.error().text, "Access is denied. (0x80070005)");
        put(device_nodes_file, R"({"nodes":[{"registry":{"SPDRP_NOPE":"x"}}]})");
        EXPECT_NE(open_present_device_nodes().error().text.find("SPDRP_NOPE"), std::string::npos);
    }
    const ScopedEnvironment none(std::make_shared<MapEnvironment>());
    EXPECT_FALSE(open_present_device_nodes());
    EXPECT_FALSE(process_is_elevated());
}

TEST_F(MachineFolder, ElevationByProgramName) {
    const ScopedEnvironment scope(environment());
    EXPECT_FALSE(process_is_elevated()) << "no elevation file";
    put(elevation_file, R"({"elevated":["some-other-program"]})");
    EXPECT_FALSE(process_is_elevated());
    put(elevation_file, R"({"elevated":[")" + current_exe().value().filename().string() + R"("]})");
    EXPECT_TRUE(process_is_elevated());
}

TEST(MachineFile, RefusesWhatWindowsCouldNotReport) {
    for (const char* text :
         {R"({"nodes":[{"registry":{"SPDRP_MFG":{"hex":"zz"}}}]})", R"({"nodes":[{"registry":{"SPDRP_MFG":[1]}}]})",
          R"({"open_error":{"hresult":"5"}})", R"({"nodes":[],"extra":1})", R"([)"}) {
        EXPECT_FALSE(parse_machine_nodes(text)) << text;
    }
}

}  // namespace
}  // namespace vokta::platform
