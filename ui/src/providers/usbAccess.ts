// What of USB this user could not read, as the device snapshot and the USB diagnosis report it:
// devices refused or not opened, and folders missing.
export interface UsbAccessGaps {
  listed: number;
  denied: number;
  unopened: number;
  folders: { folder: string; reason: string }[];
  nothingReadable: boolean;
}

// The gaps from a native answer, or null when it carries none (or nothing of this shape).
export function usbAccessOf(raw: unknown): UsbAccessGaps | null {
  if (typeof raw !== "object" || raw === null) return null;
  const value = raw as Partial<UsbAccessGaps>;
  const count = (n: unknown) => (typeof n === "number" && n >= 0 ? n : 0);
  const folders = Array.isArray(value.folders)
    ? value.folders.filter((f) => typeof f?.folder === "string").map((f) => ({ folder: f.folder, reason: String(f.reason ?? "") }))
    : [];
  const gaps = {
    listed: count(value.listed),
    denied: count(value.denied),
    unopened: count(value.unopened),
    folders,
    nothingReadable: value.nothingReadable === true,
  };
  return gaps.denied > 0 || gaps.unopened > 0 || folders.length > 0 ? gaps : null;
}
