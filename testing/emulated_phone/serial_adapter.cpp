#include "testing/emulated_phone/serial_adapter.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "testing/emulated_phone/emulated_bus.hpp"
#include "testing/emulated_phone/phone_descriptors.hpp"

namespace vokta::testing::emulated_phone {
namespace {

std::string taken(gchar* text) {
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

// One device below `parent` (a syspath), with attributes and udev properties as name, value
// pairs; its syspath.
std::string add_child(UMockdevTestbed* testbed, const std::string& subsystem, const std::string& name,
                      const std::string& parent, std::vector<std::string> attributes,
                      std::vector<std::string> properties) {
    std::vector<gchar*> a;
    for (auto& text : attributes) a.push_back(text.data());
    a.push_back(nullptr);
    std::vector<gchar*> p;
    for (auto& text : properties) p.push_back(text.data());
    p.push_back(nullptr);
    std::string syspath = taken(
        umockdev_testbed_add_devicev(testbed, subsystem.c_str(), name.c_str(), parent.c_str(), a.data(), p.data()));
    if (syspath.empty()) throw std::runtime_error("adding " + name + " to the test bed failed");
    return syspath;
}

gboolean run_on_terminal(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
    int error_number = 0;
    GError* error = nullptr;
    const int result = umockdev_ioctl_client_execute(client, &error_number, &error);
    if (error != nullptr) {
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, -1, EIO);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, result, error_number);
    return TRUE;
}

}  // namespace

std::unique_ptr<SerialAdapter> SerialAdapter::plug_in(SerialAdapterSpec spec) {
    static int next_terminal = 0;
    Bus& b = bus();
    std::lock_guard lock(b.mutex);
    const int address = b.next_address++;
    const int port = b.next_port++;
    const std::string device = fmt::format("/sys/devices/pci0000:00/0000:00:14.0/usb{}/{}-{}", kBus, kBus, port);
    const std::string record = usb_device_record({device, address, spec.vid, spec.pid, spec.bcd_device,
                                                  spec.manufacturer, spec.product, std::nullopt,
                                                  serial_adapter_descriptors(spec.vid, spec.pid, spec.bcd_device)});
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(b.testbed, record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("adding the serial adapter to the test bed failed: " + message);
    }
    const int minor = next_terminal++;
    const std::string terminal = fmt::format("ttyUSB{}", minor);
    const std::string interface = add_child(b.testbed, "usb", fmt::format("{}-{}:1.0", kBus, port), device,
                                            {"bInterfaceNumber", "00", "bInterfaceClass", "ff", "bInterfaceSubClass",
                                             "01", "bInterfaceProtocol", "02"},
                                            {"DEVTYPE", "usb_interface", "INTERFACE", "255/1/2", "DRIVER", "ch341"});
    const std::string serial_port = add_child(b.testbed, "usb-serial", terminal, interface, {},
                                              {"DRIVER", "ch341-uart"});
    const std::string tty = add_child(b.testbed, "tty", terminal, serial_port, {"dev", fmt::format("188:{}", minor)},
                                      {"DEVNAME", "/dev/" + terminal, "MAJOR", "188", "MINOR", std::to_string(minor)});

    const std::string root = taken(umockdev_testbed_get_root_dir(b.testbed));
    // The kernel links a terminal to the port it belongs to; the test bed links no class device.
    const std::string device_link = root + tty + "/device";
    if (::symlink("..", device_link.c_str()) != 0) {
        throw std::runtime_error("linking " + device_link + " failed: " + std::strerror(errno));
    }
    // The node opens the test's pseudo-terminal: the test bed sends /dev paths it holds there.
    const std::string node_link = root + "/dev/" + terminal;
    (void)::mkdir((root + "/dev").c_str(), 0700);
    if (::symlink(spec.pty_path.c_str(), node_link.c_str()) != 0) {
        throw std::runtime_error("linking " + node_link + " failed: " + std::strerror(errno));
    }
    // The test bed takes the ioctls of a node it holds for its own answers and refuses those
    // of a terminal (TIOCEXCL among them); each is run on the pseudo-terminal instead.
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(run_on_terminal), nullptr);
    const bool attached = umockdev_testbed_attach_ioctl(b.testbed, ("/dev/" + terminal).c_str(), handler, &error);
    g_object_unref(handler);
    if (!attached) {
        const std::string message = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("attaching the adapter's ioctl handler failed: " + message);
    }
    return std::unique_ptr<SerialAdapter>(new SerialAdapter(
        device, "/dev/" + terminal, node_link, fmt::format("bus-{:03}/addr-{:03}/port-{}", kBus, address, port)));
}

SerialAdapter::~SerialAdapter() {
    Bus& b = bus();
    std::lock_guard lock(b.mutex);
    GError* error = nullptr;
    (void)umockdev_testbed_detach_ioctl(b.testbed, port_name_.c_str(), &error);
    g_clear_error(&error);
    ::unlink(node_link_.c_str());
    umockdev_testbed_uevent(b.testbed, syspath_.c_str(), "remove");
    umockdev_testbed_remove_device(b.testbed, syspath_.c_str());
}

}  // namespace vokta::testing::emulated_phone
