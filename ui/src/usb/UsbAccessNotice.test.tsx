import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n";
import { renderShell, settle } from "../testing/renderShell";

const kPhone = { name: "SAMSUNG_Android", platformId: "usb:1-4", vid: 0x04e8, pid: 0x6860, serial: null, state: "unactivated" };

async function openUsb(snapshot: Record<string, unknown>, language = "en") {
  const shell = await renderShell({ device_snapshot: () => ({ state: "disconnected", phones: [], bridges: [], ...snapshot }) });
  await i18next.changeLanguage(language);
  fireEvent.click(screen.getByTestId("nav-usb"));
  await settle();
  return shell;
}

describe("the USB page without USB access", () => {
  it("says permission was denied and gives the udev rule for the listed phone's vendor", async () => {
    await openUsb({ phones: [kPhone], usbAccess: { listed: 3, denied: 3, unopened: 0, folders: [], nothingReadable: true } });
    expect(screen.getByTestId("usb-access-denied").textContent).toBe(
      "Permission denied on 3 of 3 USB devices: a plugged-in phone may be missing from the list or shown without its name.",
    );
    expect(screen.getByTestId("usb-access-rule").textContent).toBe(
      'SUBSYSTEM=="usb", ATTR{idVendor}=="04e8", TAG+="uaccess"\nSUBSYSTEM=="usb", ATTR{idVendor}=="18d1", ATTR{idProduct}=="2d0[0-5]", TAG+="uaccess"',
    );
    expect(screen.getByText("sudo udevadm control --reload-rules && sudo udevadm trigger")).toBeTruthy();
  });

  it("names the missing folders, in the interface's language", async () => {
    await openUsb(
      { usbAccess: { listed: 0, denied: 0, unopened: 0, folders: [{ folder: "/dev/bus/usb", reason: "No such file or directory" }], nothingReadable: true } },
      "zh-Hans",
    );
    expect(screen.getByTestId("usb-no-phone").textContent).toBe("未连接手机。请用 USB 数据线连接手机。");
    expect(screen.getByTestId("usb-access-folders").textContent).toBe(
      "无法列出任何 USB 设备，因为以下文件夹缺失或无法读取：/dev/bus/usb (No such file or directory)。",
    );
    expect(screen.queryByTestId("usb-access-rule")).toBeNull();
  });

  it("shows nothing when the listing saw everything", async () => {
    await openUsb({ phones: [kPhone] });
    expect(screen.queryByTestId("usb-access")).toBeNull();
  });
});
