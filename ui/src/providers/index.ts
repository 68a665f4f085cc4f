// What the other folders use of providers/; everything else here is its own.
export { DeviceProvider, kNoDevices, useDeviceRefresh, useDevices } from "./DeviceProvider";
export type { DeviceSnapshot, PhoneInfo } from "./DeviceProvider";
export { PlatformCapabilitiesProvider, usePlatformCapabilities } from "./PlatformCapabilities";
export { VerificationProvider, useVerification } from "./VerificationProvider";
export { usbAccessOf } from "./usbAccess";
export type { UsbAccessGaps } from "./usbAccess";
