#include <nlohmann/json.hpp>

#include "testing/simulated_windows/machine_builder.hpp"

namespace vokta::testing::fixtures {
namespace {

json::Value texts(std::vector<std::string> values) {
    json::Value out = json::Value::array();
    for (std::string& value : values) out.push_back(std::move(value));
    return out;
}

constexpr std::string_view usb_class_guid = "{36fc9e60-c465-11cf-8056-444553540000}";

}  // namespace

std::vector<NodeSpec> composite_phone() {
    NodeSpec parent;
    parent.instance_id = std::string(phone_parent_id);
    parent.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_18D1&PID_4EE7&REV_0440", "USB\\VID_18D1&PID_4EE7"})},
        {"SPDRP_COMPATIBLEIDS", texts({"USB\\DevClass_00&SubClass_00&Prot_00", "USB\\DevClass_00", "USB\\COMPOSITE"})},
        {"SPDRP_SERVICE", "usbccgp"},
        {"SPDRP_CLASS", "USB"},
        {"SPDRP_CLASSGUID", std::string(usb_class_guid)},
        {"SPDRP_DEVICEDESC", "USB Composite Device"},
        {"SPDRP_MFG", "Google, Inc."},
    };
    parent.device = {{"DEVPKEY_Device_DriverInfPath", "usb.inf"}, {"DEVPKEY_Device_BusReportedDeviceDesc", "Pixel 7"}};

    NodeSpec mtp;
    mtp.instance_id = std::string(phone_mtp_id);
    mtp.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_18D1&PID_4EE7&REV_0440&MI_00", "USB\\VID_18D1&PID_4EE7&MI_00"})},
        {"SPDRP_COMPATIBLEIDS",
         texts({"USB\\Class_06&SubClass_01&Prot_01", "USB\\Class_06&SubClass_01", "USB\\Class_06"})},
        {"SPDRP_SERVICE", "WUDFWpdMtp"},
        {"SPDRP_CLASS", "WPD"},
        {"SPDRP_CLASSGUID", "{eec5ad98-8080-425f-922a-dabf3de3f69a}"},
        {"SPDRP_FRIENDLYNAME", "Pixel 7 (MTP)"},
        {"SPDRP_MFG", "Google"},
    };
    mtp.device = {{"DEVPKEY_Device_DriverInfPath", "wpdmtp.inf"}, {"DEVPKEY_Device_BusReportedDeviceDesc", "MTP"}};

    NodeSpec adb;
    adb.instance_id = std::string(phone_adb_id);
    adb.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_18D1&PID_4EE7&REV_0440&MI_01", "USB\\VID_18D1&PID_4EE7&MI_01"})},
        {"SPDRP_COMPATIBLEIDS",
         texts({"USB\\Class_FF&SubClass_42&Prot_01", "USB\\Class_FF&SubClass_42", "USB\\Class_FF"})},
        {"SPDRP_DEVICEDESC", "ADB Interface"},
    };
    return {parent, mtp, adb};
}

NodeSpec single_function_device() {
    NodeSpec node;
    node.instance_id = "USB\\VID_2341&PID_0043\\7543331383335110D1E1";
    node.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_2341&PID_0043&REV_0001", "USB\\VID_2341&PID_0043"})},
        {"SPDRP_COMPATIBLEIDS",
         texts({"USB\\Class_02&SubClass_02&Prot_01", "USB\\Class_02&SubClass_02", "USB\\Class_02"})},
        {"SPDRP_SERVICE", "usbser"},
        {"SPDRP_CLASS", "Ports"},
        {"SPDRP_FRIENDLYNAME", "Arduino Uno (COM3)"},
        {"SPDRP_MFG", "Arduino LLC"},
    };
    return node;
}

NodeSpec hub() {
    NodeSpec node;
    node.instance_id = "USB\\VID_05E3&PID_0610\\5&1D2A3B4C&0&3";
    node.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_05E3&PID_0610&REV_9226", "USB\\VID_05E3&PID_0610"})},
        {"SPDRP_COMPATIBLEIDS",
         texts({"USB\\Class_09&SubClass_00&Prot_02", "USB\\Class_09&SubClass_00", "USB\\Class_09"})},
        {"SPDRP_SERVICE", "USBHUB3"},
        {"SPDRP_DEVICEDESC", "Generic USB Hub"},
    };
    return node;
}

NodeSpec hid_keyboard() {
    NodeSpec node;
    node.instance_id = "USB\\VID_046D&PID_C31C&MI_00\\7&3A1F2B&0&0000";
    node.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_046D&PID_C31C&REV_6400&MI_00", "USB\\VID_046D&PID_C31C&MI_00"})},
        {"SPDRP_COMPATIBLEIDS",
         texts({"USB\\Class_03&SubClass_01&Prot_01", "USB\\Class_03&SubClass_01", "USB\\Class_03"})},
        {"SPDRP_SERVICE", "HidUsb"},
        {"SPDRP_DEVICEDESC", "USB Input Device"},
    };
    return node;
}

NodeSpec node_without_class() {
    NodeSpec node;
    node.instance_id = "USB\\VID_1234&PID_5678\\SERIAL01";
    node.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_1234&PID_5678&REV_0100", "USB\\VID_1234&PID_5678"})},
        {"SPDRP_COMPATIBLEIDS", texts({"USB\\DevClass_FF&DevSubClass_00", "USB\\DevClass_FF"})},
        {"SPDRP_SERVICE", "vendorsvc"},
    };
    return node;
}

std::vector<NodeSpec> non_usb_nodes() {
    NodeSpec pci;
    pci.instance_id = "PCI\\VEN_8086&DEV_A0ED&SUBSYS_00000000&REV_20\\3&11583659&0&A0";
    pci.registry = {{"SPDRP_HARDWAREID", texts({"PCI\\VEN_8086&DEV_A0ED&REV_20", "PCI\\VEN_8086&DEV_A0ED"})},
                    {"SPDRP_SERVICE", "USBXHCI"}};
    NodeSpec hid_child;
    hid_child.instance_id = "HID\\VID_046D&PID_C31C&MI_00\\8&2B3C4D&0&0000";
    hid_child.registry = {{"SPDRP_HARDWAREID", texts({"HID\\VID_046D&PID_C31C&REV_6400&MI_00", "HID_DEVICE"})},
                          {"SPDRP_SERVICE", "kbdhid"}};
    return {pci, hid_child};
}

NodeSpec interface_with(std::string mi, std::vector<std::string> compatible_ids, std::optional<std::string> service) {
    NodeSpec node;
    node.instance_id = "USB\\VID_ABCD&PID_0001&MI_" + mi + "\\6&1&0&00" + mi;
    node.registry = {
        {"SPDRP_HARDWAREID", texts({"USB\\VID_ABCD&PID_0001&MI_" + mi})},
        {"SPDRP_COMPATIBLEIDS", texts(std::move(compatible_ids))},
    };
    if (service) node.registry.emplace("SPDRP_SERVICE", *service);
    return node;
}

}  // namespace vokta::testing::fixtures
