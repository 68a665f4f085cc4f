#include "pal/usb_error.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta_pal {
namespace {

TEST(UsbError, LibusbCodesMapByTable) {
    struct Case {
        int code;
        const char* message;
        UsbErrorKind kind;
        std::int64_t native;
    };
    const Case cases[] = {
        {-1, "Io", UsbErrorKind::Io, -1},
        {-2, "InvalidParam", UsbErrorKind::InvalidParam, -2},
        {-3, "Access", UsbErrorKind::Other, -3},
        {-4, "NoDevice", UsbErrorKind::NoDevice, -4},
        {-5, "NotFound", UsbErrorKind::NotFound, -5},
        {-6, "Busy", UsbErrorKind::Other, -6},
        {-7, "Timeout", UsbErrorKind::Timeout, -7},
        {-8, "Overflow", UsbErrorKind::Overflow, -8},
        {-9, "Pipe", UsbErrorKind::Pipe, -9},
        {-10, "Interrupted", UsbErrorKind::Other, -10},
        {-11, "NoMem", UsbErrorKind::Other, -11},
        {-12, "NotSupported", UsbErrorKind::NotSupported, -12},
        {-99, "Other", UsbErrorKind::Other, -99},
        {-42, "Other", UsbErrorKind::Other, -99},
    };
    for (const Case& c : cases) {
        const UsbError error = usb_error_from_libusb(c.code);
        EXPECT_EQ(error.message, c.message) << c.code;
        EXPECT_EQ(error.kind, c.kind) << c.code;
        EXPECT_EQ(error.native_code, c.native) << c.code;
    }
}

TEST(UsbError, OpenFailuresMapByTable) {
    struct Case {
        int code;
        UsbOpenErrorKind kind;
        const char* message;
        std::int64_t native;
    };
    const Case cases[] = {
        {-3, UsbOpenErrorKind::PermissionDenied, "Access", -3},
        {-6, UsbOpenErrorKind::DeviceBusy, "Busy", -6},
        {-4, UsbOpenErrorKind::WinUsbNotBound, "NoDevice", -4},
        {-5, UsbOpenErrorKind::WinUsbNotBound, "NotFound", -5},
        {-12, UsbOpenErrorKind::WinUsbNotBound, "NotSupported", -12},
        {-1, UsbOpenErrorKind::DeviceGone, "Io", -1},
        {-77, UsbOpenErrorKind::DeviceGone, "Other", -99},
    };
    for (const Case& c : cases) {
        const UsbOpenError error = open_error_from_libusb(c.code, "bus-001/addr-004/port-2");
        EXPECT_EQ(error.kind, c.kind) << c.code;
        EXPECT_EQ(error.message, c.message) << c.code;
        EXPECT_EQ(error.native_code, c.native) << c.code;
        EXPECT_EQ(error.device, "bus-001/addr-004/port-2");
    }
    EXPECT_EQ(open_error_code(UsbOpenErrorKind::WinUsbNotBound), "winusb_not_bound");
    EXPECT_EQ(open_error_code(UsbOpenErrorKind::PermissionDenied), "permission_denied");
}

TEST(UsbError, DisplayTexts) {
    const UsbError timeout = usb_error_from_libusb(-7);
    const UsbOpenError unbound = open_error_from_libusb(-12, "bus-001/addr-004/port-2");
    const UsbOpenError gone{UsbOpenErrorKind::DeviceGone, "bus-002/addr-003", "device no longer present", std::nullopt};
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {display_text(timeout), "usb error [Timeout]: Timeout (native_code=Some(-7))"},
        {display_text(UsbError{UsbErrorKind::Stall, "stalled", std::nullopt}),
         "usb error [Stall]: stalled (native_code=None)"},
        {display_text(unbound),
         "open failed [WinUsbNotBound] on bus-001/addr-004/port-2: NotSupported "
         "(native_code=Some(-12))"},
        {display_text(gone),
         "open failed [DeviceGone] on bus-002/addr-003: device no longer present "
         "(native_code=None)"},
        {display_text(AoaActivationError{aoa_error::AlreadyAccessory{"bus-001/addr-007", 0x2D01}}),
         "device bus-001/addr-007 is already in AOA mode (pid=0x2d01)"},
        {display_text(AoaActivationError{aoa_error::NotAdvertised{"bus-001/addr-007"}}),
         "device bus-001/addr-007 does not advertise AOA protocol"},
        {display_text(AoaActivationError{aoa_error::OpenFailed{gone}}),
         "open failed during activation: open failed [DeviceGone] on bus-002/addr-003: device no "
         "longer present (native_code=None)"},
        {display_text(AoaActivationError{aoa_error::StepFailed{"send_uri", timeout}}),
         "usb error during activation step `send_uri`: usb error [Timeout]: Timeout "
         "(native_code=Some(-7))"},
        {display_text(AoaActivationError{aoa_error::NotReenumerated{3000}}),
         "device did not re-enumerate as AOA within 3000 ms"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(UsbError, WritesKindMessageAndNativeCode) {
    EXPECT_EQ(vokta::json::encode_text(usb_error_from_libusb(-9)),
              R"({"kind":"pipe","message":"Pipe","native_code":-9})");
    EXPECT_EQ(vokta::json::encode_text(UsbError{UsbErrorKind::NoDevice, "gone", std::nullopt}),
              R"({"kind":"no_device","message":"gone","native_code":null})");
}

}  // namespace
}  // namespace vokta_pal
