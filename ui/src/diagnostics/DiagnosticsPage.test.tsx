import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installContextMenuBlock } from "../base/contextMenu";
import { renderShell, settle } from "../testing/renderShell";
import type { CommandHandler } from "../testing/bridgeDouble";

async function openPage(table: Record<string, CommandHandler> = {}) {
  localStorage.setItem("vokta.diagnosticsUnlocked", "1");
  const shown = await renderShell({ temp_log_storage_stats: () => ({ totalBytes: 0, fileCount: 0, categories: [] }), ...table });
  fireEvent.click(screen.getByTestId("nav-diagnostics"));
  await settle();
  return shown;
}

const cardOrder = () => [...screen.getByTestId("diagnostics-page").children].map((node) => (node as HTMLElement).dataset.testid);

describe("diagnostics page", () => {
  it("lays the cards out in their rows", async () => {
    await openPage();
    expect(cardOrder()).toEqual([
      "diagnostics-header",
      "lan-connectivity",
      "usb-diagnose",
      "raw-touch",
      "diag-card-5",
      "diag-card-6",
      "diag-card-7",
      "upload-logs",
      "temp-log-card",
      "toggle-contextMenu",
      "toggle-runtimeDebug",
      "toggle-aimingDebug",
      "toggle-ioTrace",
      "toggle-rawInputCoalesce",
      "toggle-rawInputOverlay",
      "diag-card-16",
      "driver-journal",
    ]);
  });

  it("hides itself: the flag goes, the view returns home and the entry leaves; the toggle flags stay", async () => {
    localStorage.setItem("vt_runtime_perf_log", "1");
    localStorage.setItem("vt_io_trace_log", "1");
    await openPage();
    fireEvent.click(screen.getByTestId("toggle-aimingDebug-switch"));
    fireEvent.click(screen.getByTestId("diagnostics-hide"));
    expect(screen.getByTestId("view-home")).toBeTruthy();
    expect(screen.queryByTestId("nav-diagnostics")).toBeNull();
    expect(localStorage.getItem("vokta.diagnosticsUnlocked")).toBeNull();
    expect(["vt_runtime_perf_log", "vt_aiming_debug_log", "vt_io_trace_log"].map((key) => localStorage.getItem(key))).toEqual(["1", "1", "1"]);
  });

  const kDataFolder = "/home/user/.config/com.merzo.vokta";
  it.each<{ name: string; table: Record<string, CommandHandler>; opened: unknown[]; failed: boolean | string }>([
    {
      name: "opens the resolved data folder",
      table: { "plugin:path|resolve_directory": () => kDataFolder },
      opened: [{ path: kDataFolder }],
      failed: false,
    },
    {
      name: "reports a path service that fails",
      table: { "plugin:path|resolve_directory": () => Promise.reject("plugin:path|resolve_directory is not available on this platform") },
      opened: [],
      failed: true,
    },
    {
      name: "reports an opener that fails",
      table: {
        "plugin:path|resolve_directory": () => kDataFolder,
        "plugin:opener|open_path": () =>
          Promise.reject("opening file:///home/u/.config/com.merzo.vokta failed: No application is registered as handling this file"),
      },
      opened: [{ path: kDataFolder }],
      failed: `The data folder ${kDataFolder} could not be opened: opening file:///home/u/.config/com.merzo.vokta failed: No application is registered as handling this file`,
    },
  ])("$name", async ({ table, opened, failed }) => {
    const { double } = await openPage(table);
    fireEvent.click(screen.getByTestId("diagnostics-open-folder"));
    await settle();
    expect(double.callsOf("plugin:path|resolve_directory")).toEqual([{ directory: 14 }]);
    expect(double.callsOf("plugin:opener|open_path")).toEqual(opened);
    expect(screen.queryByTestId("diagnostics-folder-failed")?.textContent ?? null).toBe(
      failed === true ? "The app data folder could not be located." : failed || null,
    );
  });
});

describe("debug switches", () => {
  it.each([
    { stored: "1", reapplied: [{ enabled: true }] },
    { stored: null, reapplied: [] },
  ])("re-applies the trace to the engine on show only when on (flag $stored)", async ({ stored, reapplied }) => {
    if (stored) localStorage.setItem("vt_io_trace_log", stored);
    const { double } = await openPage();
    // the window's start-up is not part of this render; only the card's showing sends it
    expect(double.callsOf("runtime_engine_set_io_log")).toEqual(reapplied);
    expect(screen.getByTestId("toggle-ioTrace-switch").getAttribute("aria-checked")).toBe(String(stored === "1"));
  });

  it("writes each flag at once; only the trace switch tells the engine, and a refusal is ignored", async () => {
    const { double } = await openPage({
      runtime_engine_set_io_log: () => Promise.reject("engine_not_running"),
    });
    const flip = (texts: string) => fireEvent.click(screen.getByTestId(`toggle-${texts}-switch`));
    flip("ioTrace");
    expect(localStorage.getItem("vt_io_trace_log")).toBe("1");
    expect(screen.getByTestId("toggle-ioTrace-note").className).toContain("vt-ok");
    expect(screen.getByTestId("toggle-ioTrace-switch").textContent).toBe("On");
    flip("ioTrace");
    await settle();
    expect(localStorage.getItem("vt_io_trace_log")).toBeNull();
    expect(double.callsOf("runtime_engine_set_io_log")).toEqual([{ enabled: true }, { enabled: false }]);
    expect(screen.getByTestId("toggle-ioTrace-note").textContent).toBe("Disabled by default. No input→touch trace is written.");

    const before = double.calls.length;
    flip("runtimeDebug");
    flip("aimingDebug");
    expect(localStorage.getItem("vt_runtime_perf_log")).toBe("1");
    expect(localStorage.getItem("vt_aiming_debug_log")).toBe("1");
    expect(screen.getByTestId("toggle-runtimeDebug-note").textContent).toBe("Enabled for the next mapping or calibration session.");
    flip("runtimeDebug");
    expect(localStorage.getItem("vt_runtime_perf_log")).toBeNull();
    const sent = double.calls.slice(before).map((c) => c.command);
    expect(sent.filter((command) => command.startsWith("runtime") || command.includes("perf") || command.includes("aiming"))).toEqual([]);
  });
});

// The three option switches: each starts from its stored flag, stores the new state at once in
// the flag's own sense (the context menu and the overlay store their "off"), and the raw-input
// ones tell the native capture, ignoring a refusal.
describe("option switches", () => {
  it.each([
    {
      texts: "contextMenu",
      key: "vt_block_context_menu_off",
      stored: null,
      on: true,
      flipped: "1",
      command: null,
      sent: null,
      offNote: "Off. Right click shows the web view's menu in every window of the app.",
    },
    {
      texts: "contextMenu",
      key: "vt_block_context_menu_off",
      stored: "1",
      on: false,
      flipped: null,
      command: null,
      sent: null,
      offNote: null,
    },
    {
      texts: "rawInputCoalesce",
      key: "vt_raw_input_accept_coalesce",
      stored: null,
      on: false,
      flipped: "1",
      command: "runtime_set_raw_input_coalesce",
      sent: { accept: true },
      offNote: null,
    },
    {
      texts: "rawInputCoalesce",
      key: "vt_raw_input_accept_coalesce",
      stored: "1",
      on: true,
      flipped: null,
      command: "runtime_set_raw_input_coalesce",
      sent: { accept: false },
      offNote:
        "Off by default. While the mapping window holds the mouse, the capture keeps its input attached to the mapping window and shows the capture overlay.",
    },
    {
      texts: "rawInputOverlay",
      key: "vt_raw_input_capture_overlay_off",
      stored: null,
      on: true,
      flipped: "1",
      command: "runtime_set_raw_input_overlay",
      sent: { enabled: false },
      offNote: "Off. No overlay covers the confined area during a capture.",
    },
    {
      texts: "rawInputOverlay",
      key: "vt_raw_input_capture_overlay_off",
      stored: "1",
      on: false,
      flipped: null,
      command: "runtime_set_raw_input_overlay",
      sent: { enabled: true },
      offNote: null,
    },
  ])("$texts with the flag $stored starts $on and flips to the flag $flipped", async ({ texts, key, stored, on, flipped, command, sent, offNote }) => {
    if (stored !== null) localStorage.setItem(key, stored);
    const { double } = await openPage({
      runtime_set_raw_input_coalesce: () => Promise.reject("native_input_not_running"),
      runtime_set_raw_input_overlay: () => Promise.reject("native_input_not_running"),
    });
    const switchOf = () => screen.getByTestId(`toggle-${texts}-switch`);
    expect(switchOf().getAttribute("aria-checked")).toBe(String(on));
    const before = double.calls.length;
    fireEvent.click(switchOf());
    await settle();
    expect(localStorage.getItem(key)).toBe(flipped);
    expect(switchOf().getAttribute("aria-checked")).toBe(String(!on));
    expect(switchOf().textContent).toBe(on ? "Off" : "On");
    const note = screen.getByTestId(`toggle-${texts}-note`);
    expect(note.className).toContain(on ? "vt-hint" : "vt-ok");
    if (offNote !== null) expect(note.textContent).toBe(offNote);
    const told = double.calls.slice(before).filter((c) => c.command.startsWith("runtime_set_raw_input"));
    expect(told).toEqual(command === null ? [] : [{ command, args: sent }]);
  });

  it("the right-click menu follows the switch without a restart", async () => {
    const uninstall = installContextMenuBlock();
    try {
      await openPage();
      const rightClick = () => window.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
      expect(rightClick()).toBe(false);
      fireEvent.click(screen.getByTestId("toggle-contextMenu-switch"));
      expect(rightClick()).toBe(true);
      fireEvent.click(screen.getByTestId("toggle-contextMenu-switch"));
      expect(rightClick()).toBe(false);
    } finally {
      uninstall();
    }
  });

  it("shows the three cards' titles in Chinese", async () => {
    await openPage();
    const { i18next } = await import("../i18n");
    await act(async () => {
      await i18next.changeLanguage("zh-Hans");
    });
    const titles = ["contextMenu", "rawInputCoalesce", "rawInputOverlay"].map(
      (texts) => screen.getByTestId(`toggle-${texts}`).querySelector(".vt-card-title")?.textContent,
    );
    expect(titles).toEqual(["屏蔽右键菜单", "接受 Raw Input 合并", "Raw Input 捕获遮罩"]);
  });
});
