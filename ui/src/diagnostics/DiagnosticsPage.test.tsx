import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderShell, settle } from "../testing/renderShell";
import type { CommandHandler } from "../testing/bridgeDouble";

async function openPage(table: Record<string, CommandHandler> = {}) {
  localStorage.setItem("vokta.diagnosticsUnlocked", "1");
  const shown = await renderShell({ temp_log_storage_stats: () => ({ totalBytes: 0, fileCount: 0, categories: [] }), ...table });
  fireEvent.click(screen.getByTestId("nav-diagnostics"));
  await settle();
  return shown;
}

const cardOrder = () =>
  [...screen.getByTestId("diagnostics-page").children].map((node) => (node as HTMLElement).dataset.testid);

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
      "toggle-runtimeDebug",
      "toggle-aimingDebug",
      "toggle-ioTrace",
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
    expect(["vt_runtime_perf_log", "vt_aiming_debug_log", "vt_io_trace_log"].map((key) => localStorage.getItem(key))).toEqual([
      "1",
      "1",
      "1",
    ]);
  });

  const kDataFolder = "/home/user/.config/com.merzo.vokta";
  it.each<{ name: string; table: Record<string, CommandHandler>; opened: unknown[]; failed: boolean }>([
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
        "plugin:opener|open_path": () => Promise.reject("path outside the opener's scope"),
      },
      opened: [{ path: kDataFolder }],
      failed: true,
    },
  ])("$name", async ({ table, opened, failed }) => {
    const { double } = await openPage(table);
    fireEvent.click(screen.getByTestId("diagnostics-open-folder"));
    await settle();
    expect(double.callsOf("plugin:path|resolve_directory")).toEqual([{ directory: 14 }]);
    expect(double.callsOf("plugin:opener|open_path")).toEqual(opened);
    expect(screen.queryByTestId("diagnostics-folder-failed")?.textContent ?? null).toBe(
      failed ? "The app data folder could not be located." : null,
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
