// What the other folders use of usb/; everything else here is its own.
export { UsbAccessNotice } from "./UsbAccessNotice";
export { UsbScreen } from "./UsbScreen";
export type { JournalEntry } from "./driverTypes";
export { localTime } from "./texts";
