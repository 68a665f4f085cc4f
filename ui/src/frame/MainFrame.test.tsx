import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n";
import { connectionStore } from "../base/connectionStore";
import { kDesktopCapabilities, renderShell, settle } from "../testing/renderShell";
import { kWindowResizedEvent } from "./TitleBar";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("title bar", () => {
  it("shows the window controls only once the capability record says custom", async () => {
    const caps = deferred<unknown>();
    await renderShell({ platform_capabilities: () => caps.promise });
    expect(screen.queryByTitle("Minimize")).toBeNull();
    await act(async () => caps.resolve(kDesktopCapabilities));
    await settle();
    expect(screen.getByTitle("Minimize")).toBeTruthy();
  });

  it.each([{ controls: "native" }, { controls: "none" }])("has no controls when they are $controls", async ({ controls }) => {
    await renderShell({ platform_capabilities: () => ({ ...kDesktopCapabilities, windowControls: controls }) });
    expect(screen.queryByTitle("Minimize")).toBeNull();
  });

  it("falls back to custom controls when the capability command fails", async () => {
    await renderShell({
      platform_capabilities: () => {
        throw "Command platform_capabilities not found";
      },
    });
    expect(screen.getByTitle("Close")).toBeTruthy();
  });

  it("shows restore after the window was maximized", async () => {
    let maximized = false;
    const { double } = await renderShell({ "plugin:window|is_maximized": () => maximized });
    const middle = screen.getByTestId("window-maximize");
    expect(middle.textContent).toBe("□");
    expect(middle.title).toBe("Maximize");
    maximized = true;
    await act(async () => double.fire(kWindowResizedEvent, { width: 1600, height: 900 }, "main"));
    await settle();
    expect(middle.textContent).toBe("❐");
    expect(middle.title).toBe("Restore");
    maximized = false;
    await act(async () => window.dispatchEvent(new Event("resize")));
    await settle();
    expect(middle.title).toBe("Maximize");
    fireEvent.click(screen.getByTitle("Minimize"));
    expect(double.callsOf("plugin:window|minimize")).toEqual([{ label: "main" }]);
  });

  it("shows no version while it is unknown", async () => {
    await renderShell({
      app_version: () => {
        throw "Command app_version not found";
      },
    });
    expect(screen.queryByTestId("titlebar-version")).toBeNull();
    expect(screen.queryByText(/0\.2\.0/)).toBeNull();
  });

  it("marks the settings button and the About tab when an update is available", async () => {
    const { double } = await renderShell({
      session_bootstrap: () => ({ api: { latestClientVersion: "0.11.0" }, config: { "app.websiteUrl": "https://vokta.example/" } }),
      session_ensure: () => ({ identityType: "anonymous", subjectId: "a", user: null, expiresAt: null, mergeStatus: null }),
      app_update_check: () => null,
    });
    expect(screen.getByTestId("titlebar-version").textContent).toBe("v0.10.3100");
    fireEvent.click(screen.getByTestId("open-settings"));
    fireEvent.click(screen.getByTestId("settings-tab-about"));
    fireEvent.click(screen.getByText("Check for updates"));
    await settle();
    expect(screen.getByText("New version available")).toBeTruthy();
    // the cloud offers no package for the newer version: its website is opened instead
    expect(double.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://vokta.example/" }]);
    expect(screen.getByTestId("open-settings").title).toBe("Settings — update available");
    expect(screen.getByTestId("update-dot")).toBeTruthy();
  });

  it("sends the effective connection method on mount and ignores a failure", async () => {
    const { double } = await renderShell({
      connection_intent_set: () => {
        throw "connection_intent_invalid";
      },
    });
    expect(double.callsOf("connection_intent_set")).toEqual([{ args: { effectiveMethod: "aoa" } }]);
    expect(screen.getByTestId("view-home")).toBeTruthy();
  });

  it("chooses the bridge by itself when its adapter is listed, and tells the native side", async () => {
    const bridge = { port: "/dev/ttyUSB0", vid: 0x1a86, pid: 0x7523, product: null, manufacturer: null, chip: "CH340", recognized: true };
    try {
      const { double } = await renderShell({
        device_snapshot: () => ({ state: "disconnected", phones: [], bridges: [{ platformId: "usb:1-4", role: "serial_uart", serialDriverOk: true }] }),
        hid_serial_ports_detail: () => [bridge],
        esp32_probe: () => ({
          status: "ready",
          fwProto: 5,
          expectedProto: 5,
          desktopOutdated: false,
          boardId: "24A1B2C3D4E5",
          fwName: null,
          fwVersion: "1.4.2",
          supportsAppLink: true,
          profile: "android",
        }),
      });
      await settle();
      expect(double.callsOf("esp32_probe")).toEqual([{ port: "/dev/ttyUSB0" }]);
      expect(double.callsOf("connection_intent_set").at(-1)).toEqual({ args: { effectiveMethod: "esp32" } });
      expect(screen.getByTestId("status-pill").dataset.state).toBe("detected");
      expect(screen.getByText("BRIDGE READY")).toBeTruthy();
    } finally {
      connectionStore.reset();
    }
  });
});

describe("settings dialog", () => {
  it("unlocks diagnostics with five quick clicks on the product name, not with a pause between", async () => {
    const now = vi.spyOn(performance, "now");
    await renderShell();
    fireEvent.click(screen.getByTestId("open-settings"));
    fireEvent.click(screen.getByTestId("settings-tab-about"));
    const name = screen.getByTestId("about-name");
    const clickAt = (t: number) => {
      now.mockReturnValue(t);
      fireEvent.click(name);
    };
    [0, 100, 200, 300, 2600, 2700].forEach(clickAt);
    expect(screen.queryByTestId("nav-diagnostics")).toBeNull();
    [2800, 2900, 3000].forEach(clickAt);
    expect(screen.getByTestId("nav-diagnostics")).toBeTruthy();
    expect(screen.getByText("Diagnostics tab unlocked.")).toBeTruthy();
    expect(localStorage.getItem("vokta.diagnosticsUnlocked")).toBe("1");
    now.mockRestore();
  });

  it("ignores the gesture while diagnostics are already unlocked", async () => {
    localStorage.setItem("vokta.diagnosticsUnlocked", "1");
    const now = vi.spyOn(performance, "now");
    await renderShell();
    fireEvent.click(screen.getByTestId("open-settings"));
    fireEvent.click(screen.getByTestId("settings-tab-about"));
    for (const t of [0, 100, 200, 300, 400, 500]) {
      now.mockReturnValue(t);
      fireEvent.click(screen.getByTestId("about-name"));
    }
    expect(screen.queryByText("Diagnostics tab unlocked.")).toBeNull();
    expect(screen.getByTestId("nav-diagnostics")).toBeTruthy();
    now.mockRestore();
  });

  it("applies the appearance and trail choices, keeps its tab and switches the language", async () => {
    const { double } = await renderShell();
    fireEvent.click(screen.getByTestId("open-settings"));
    fireEvent.click(screen.getByTestId("font-8"));
    fireEvent.click(screen.getByTestId("font-1"));
    const zooms = double.callsOf("plugin:webview|set_webview_zoom").map((a) => a.value);
    expect(zooms.slice(-2)).toEqual([1.5, 0.8]);
    expect(localStorage.getItem("vokta.fontScale")).toBe("0");

    fireEvent.click(screen.getByTestId("accent-cyan"));
    expect(localStorage.getItem("vokta.accent")).toBe("cyan");
    expect(document.documentElement.style.getPropertyValue("--accent")).toBe("#06B6D4");

    fireEvent.click(screen.getByTestId("settings-tab-advanced"));
    fireEvent.click(screen.getByTestId("trail-off"));
    expect(localStorage.getItem("vt_finger_trail_mode")).toBe("off");
    expect(screen.getByText("Off: the mapping window does not create the trail canvas.")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByTestId("open-settings"));
    expect(screen.getByTestId("settings-tab-advanced").getAttribute("aria-selected")).toBe("true");

    fireEvent.click(screen.getByTestId("settings-tab-appearance"));
    await act(async () => fireEvent.click(screen.getByTestId("language-zh-Hans")));
    expect(within(screen.getByRole("dialog")).getByText("设置")).toBeTruthy();
    expect(screen.getByTestId("nav-library").textContent).toBe("配置库");
    expect(localStorage.getItem("vokta.language")).toBe("zh-Hans");
    await act(async () => {
      await i18next.changeLanguage("en");
    });
  });

  it("disables Clear for an empty total and reports partial clearing", async () => {
    const stats = { totalBytes: 0, fileCount: 0, categories: [] };
    let total = 0;
    await renderShell({
      temp_log_storage_stats: () => ({ ...stats, totalBytes: total }),
      clear_temp_logs: () => ({ stats: { ...stats, totalBytes: 512 }, bytesReclaimed: 1536, filesCleared: 3, failedFiles: 2 }),
    });
    fireEvent.click(screen.getByTestId("open-settings"));
    fireEvent.click(screen.getByTestId("settings-tab-advanced"));
    await settle();
    expect(screen.getByTestId("temp-total").textContent).toBe("0 B");
    expect((screen.getByTestId("temp-clear") as HTMLButtonElement).disabled).toBe(true);

    total = 4096;
    fireEvent.click(screen.getByTestId("settings-tab-about"));
    fireEvent.click(screen.getByTestId("settings-tab-advanced"));
    await settle();
    expect(screen.getByTestId("temp-total").textContent).toBe("4.0 KB");
    fireEvent.click(screen.getByTestId("temp-clear"));
    await settle();
    expect(screen.getByText("Reclaimed 1.5 KB, but 2 files could not be cleared.")).toBeTruthy();
    expect(screen.getByTestId("temp-total").textContent).toBe("512 B");
  });

  it("shows the error and keeps Clear usable when the statistics fail", async () => {
    await renderShell({
      temp_log_storage_stats: () => {
        throw "log_stats_failed";
      },
    });
    fireEvent.click(screen.getByTestId("open-settings"));
    fireEvent.click(screen.getByTestId("settings-tab-advanced"));
    await settle();
    expect(screen.getByTestId("temp-total").textContent).toBe("Unavailable");
    expect(screen.getByText("Could not read or clear the log folders. Try again.")).toBeTruthy();
    expect((screen.getByTestId("temp-clear") as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("help", () => {
  it("opens a short help page from the title bar's ?, in the interface's language", async () => {
    await renderShell();
    expect(screen.queryByTestId("help-dialog")).toBeNull();
    fireEvent.click(screen.getByTestId("open-help"));
    expect(screen.getByTestId("help-phone").textContent).toContain("Plug the Android phone in with its USB cable.");
    await act(() => i18next.changeLanguage("zh-Hans"));
    expect(screen.getByTestId("help-play").textContent).toContain("单独按下右 Alt 键");
    fireEvent.click(screen.getByTestId("help-close"));
    expect(screen.queryByTestId("help-dialog")).toBeNull();
  });
});

describe("navigation bar", () => {
  it("switches views and follows the device snapshot events", async () => {
    const phone = { name: "Pixel 8", platformId: "usb:1-2", vid: 1, pid: 2, serial: null };
    const { double } = await renderShell({ device_snapshot: () => ({ state: "disconnected", phones: [], bridges: [] }) });
    fireEvent.click(screen.getByTestId("nav-library"));
    expect(screen.getByTestId("view-library")).toBeTruthy();
    expect(screen.getByTestId("status-pill").dataset.state).toBe("disconnected");
    await act(async () => double.fire("vokta://device", { state: "running", phones: [phone], bridges: [], primaryPlatformId: phone.platformId }));
    expect(screen.getByTestId("status-pill").dataset.state).toBe("running");
    expect(screen.getByText("Pixel 8")).toBeTruthy();
  });

  it("shows a bridge board from the device events and keeps the board's texts as text", async () => {
    const { double, container } = await renderShell({ device_snapshot: () => ({ state: "disconnected", phones: [], bridges: [] }) });
    act(() => connectionStore.set({ effectiveMethod: "esp32" }));
    const board = { platformId: "usb:1-4", vid: 0x1a86, pid: 0x7523, name: '<img src=x onerror="alert(1)">CH340', role: "serial_uart" };
    try {
      for (const [serialDriverOk, state] of [
        [false, "driverNeeded"],
        [true, "detected"],
      ] as const) {
        await act(async () => double.fire("vokta://device", { state: "disconnected", phones: [], bridges: [{ ...board, serialDriverOk }], others: [] }));
        expect(screen.getByTestId("status-pill").dataset.state).toBe(state);
      }
      expect(container.querySelector("img")).toBeNull();
    } finally {
      connectionStore.reset();
    }
  });
});
