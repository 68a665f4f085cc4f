import { describe, expect, it, vi } from "vitest";
import { boot, type BootSteps } from "./boot";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble } from "../testing/bridgeDouble";

function recordingSteps(fail = false) {
  const order: string[] = [];
  const args = new Map<string, unknown>();
  const steps: BootSteps = {
    showCurrentWindow: async () => {
      order.push("show");
      if (fail) throw "Command plugin:window|show not allowed by ACL";
    },
    invoke: (async (command: string, a?: unknown) => {
      order.push(command);
      args.set(command, a);
      if (fail) throw `Command ${command} not found`;
      return null;
    }) as BootSteps["invoke"],
    setupLanguage: async () => {
      order.push("language");
    },
  };
  return { steps, order, args };
}

describe("boot", () => {
  it("runs the start-up steps in order and removes the obsolete keys", async () => {
    localStorage.setItem("vt_raw_input_refuse_coalesce", "1");
    localStorage.setItem("vt_raw_input_capture_overlay", "1");
    localStorage.setItem("vt_io_trace_log", "1");
    const { steps, order, args } = recordingSteps();
    await boot(steps);
    expect(order).toEqual([
      "show",
      "language",
      "runtime_engine_set_io_log",
      "runtime_set_raw_input_coalesce",
      "runtime_set_raw_input_overlay",
      "plugin:window|set_icon",
      "show",
    ]);
    expect(args.get("runtime_engine_set_io_log")).toEqual({ enabled: true });
    expect(args.get("runtime_set_raw_input_coalesce")).toEqual({ accept: false });
    expect(args.get("runtime_set_raw_input_overlay")).toEqual({ enabled: true });
    expect(localStorage.getItem("vt_raw_input_refuse_coalesce")).toBeNull();
    expect(localStorage.getItem("vt_raw_input_capture_overlay")).toBeNull();
    const lines = vi.mocked(console.info).mock.calls.map((call) => String(call[0]));
    expect(lines.some((l) => l.endsWith("] main:module"))).toBe(true);
    expect(lines.at(-1)).toMatch(/^\[boot \+\d+\.\dms Δ \+\d+\.\dms\] main:render$/);
  });

  it("passes the raw-input flags and leaves the I/O log alone when its flag is off", async () => {
    localStorage.setItem("vt_raw_input_accept_coalesce", "1");
    localStorage.setItem("vt_raw_input_capture_overlay_off", "1");
    const { steps, order, args } = recordingSteps();
    await boot(steps);
    expect(order).not.toContain("runtime_engine_set_io_log");
    expect(args.get("runtime_set_raw_input_coalesce")).toEqual({ accept: true });
    expect(args.get("runtime_set_raw_input_overlay")).toEqual({ enabled: false });
  });

  it("goes on when every native call fails", async () => {
    const { steps } = recordingSteps(true);
    await expect(boot(steps)).resolves.toBeUndefined();
  });
});

describe("probe shortcut", () => {
  const press = () => window.dispatchEvent(new KeyboardEvent("keydown", { ctrlKey: true, altKey: true, code: "F9", key: "F9" }));

  it.each([
    { label: "main", flag: "1", opens: true },
    { label: "main", flag: null, opens: false },
    { label: "mapping", flag: "1", opens: false },
    { label: "native-probe", flag: "1", opens: false },
  ])("in $label with probe flag $flag opens: $opens", async ({ label, flag, opens }) => {
    const { installProbeShortcut } = await import("./probeShortcut");
    if (flag) localStorage.setItem("vokta.probe", flag);
    const double = createBridgeDouble(label);
    setBridgeForTesting(double.bridge);
    const stop = installProbeShortcut(label);
    // the flag counts as it was at start
    localStorage.setItem("vokta.probe", flag ? "0" : "1");
    press();
    expect(double.callsOf("native_probe_window_open").length).toBe(opens ? 1 : 0);
    stop?.();
  });
});
