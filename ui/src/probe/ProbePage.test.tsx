import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type BridgeDouble } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { MOTION_EVENT, ProbePage, SOAK_MS } from "./ProbePage";
import type { ProbeMotionBatch, ProbeStats } from "./probeTally";

const T0 = 1_700_000_000_000;

function statsOf(mode: string, extra: Partial<ProbeStats> = {}): ProbeStats {
  return {
    active: mode !== "off",
    mode,
    wmInputTotal: 0,
    relSamples: 0,
    absSamplesDropped: 0,
    flushTicks: 0,
    flushEmits: 0,
    emitErrors: 0,
    achievedHz: 0,
    emitUsMax: 0,
    emitUsAvg: 0,
    warps: 0,
    reclips: 0,
    clipExpected: null,
    clipActual: null,
    foreground: false,
    hwnd: 0,
    foregroundHwnd: 0,
    ...extra,
  };
}

function batch(seq: number, dx: number, dy: number, samples: number, latencyMs = 4): ProbeMotionBatch {
  return { seq, dx, dy, samples, emitTsMs: Date.now() - latencyMs, wmInputTotal: 0, absDropped: 0, warps: 0 };
}

let double: BridgeDouble;
let current: ProbeStats;

async function mount() {
  current = statsOf("off");
  double = createBridgeDouble("native-probe", {
    native_probe_start: (args) => {
      current = statsOf(String((args.args as { mode: string }).mode), { hwnd: 11 });
      return current;
    },
    native_probe_stop: () => {
      current = statsOf("off");
      return current;
    },
    native_probe_stats: () => current,
  });
  setBridgeForTesting(double.bridge);
  render(<ProbePage />);
  await settle();
}

async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
  await settle();
}

async function click(testId: string) {
  fireEvent.click(screen.getByTestId(testId));
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setBridgeForTesting(undefined);
});

describe("probe page start", () => {
  it.each([
    {
      name: "state2 sends no clip",
      button: "probe-start-state2",
      rate: "250",
      countOnly: false,
      measured: true,
      sent: { mode: "state2", flushHz: 250, countOnly: false },
    },
    {
      name: "rate and count-only reach the start",
      button: "probe-start-state2",
      rate: "1000",
      countOnly: true,
      measured: true,
      sent: { mode: "state2", flushHz: 1000, countOnly: true },
    },
    {
      name: "state1 sends the frame times the pixel ratio",
      button: "probe-start-state1",
      rate: "125",
      countOnly: false,
      measured: true,
      sent: { mode: "state1", flushHz: 125, countOnly: false, clip: { x: 15, y: 30, width: 510, height: 720 } },
    },
    { name: "state1 refused on the page without a frame size", button: "probe-start-state1", rate: "250", countOnly: false, measured: false, sent: undefined },
  ])("$name", async ({ button, rate, countOnly, measured, sent }) => {
    vi.spyOn(window, "devicePixelRatio", "get").mockReturnValue(1.5);
    await mount();
    if (measured) {
      vi.spyOn(screen.getByTestId("probe-frame"), "getBoundingClientRect").mockReturnValue({ left: 10, top: 20, width: 340, height: 480 } as DOMRect);
    }
    fireEvent.change(screen.getByTestId("probe-rate"), { target: { value: rate } });
    if (countOnly) fireEvent.click(screen.getByTestId("probe-count-only"));
    await click(button);
    const calls = double.callsOf("native_probe_start");
    if (sent === undefined) {
      expect(calls).toHaveLength(0);
      expect(screen.getByTestId("probe-error").textContent).toContain("cannot be measured");
    } else {
      expect(calls).toEqual([{ args: sent }]);
      expect(screen.getByTestId("stat-mode").textContent).toBe(JSON.stringify(sent.mode));
    }
  });

  it("shows a refused start's text", async () => {
    await mount();
    double.commands.set("native_probe_start", () => {
      throw "raw_input_in_use_by_mapping";
    });
    await click("probe-start-state2");
    expect(screen.getByTestId("probe-error").textContent).toBe("raw_input_in_use_by_mapping");
  });
});

describe("probe page while running", () => {
  it("counts events, seq gaps, samples and travel, and moves the marker by half, wrapping", async () => {
    await mount();
    await click("probe-start-state2");
    act(() => {
      double.fire(MOTION_EVENT, batch(1, 10, -4, 2));
      double.fire(MOTION_EVENT, batch(2, -30, 0, 1));
      double.fire(MOTION_EVENT, batch(5, 0, -1000, 3));
    });
    await advance(250);
    expect(screen.getByTestId("seen-events").textContent).toBe("3");
    expect(screen.getByTestId("seen-gaps").textContent).toBe("2");
    expect(screen.getByTestId("seen-samples").textContent).toBe("6");
    expect(screen.getByTestId("seen-travel").textContent).toBe("40 / 1004");
    const marker = screen.getByTestId("probe-marker");
    // x: 170 + 5 − 15 = 160; y: 240 − 2 − 500 wraps to 218.
    expect(marker.style.left).toBe("156px");
    expect(marker.style.top).toBe("214px");
  });

  it("polls the statistics four times a second and hides the cursor in state2 only", async () => {
    await mount();
    await click("probe-start-state2");
    expect(document.body.classList.contains("vt-probe-nocursor")).toBe(true);
    const before = double.callsOf("native_probe_stats").length;
    current = { ...current, flushTicks: 1234, achievedHz: 249.5 };
    await advance(1000);
    expect(double.callsOf("native_probe_stats").length - before).toBe(4);
    expect(screen.getByTestId("stat-flushTicks").textContent).toBe("1234");
    expect(screen.getByTestId("stat-achievedHz").textContent).toBe("249.5");
    await click("probe-stop");
    expect(document.body.classList.contains("vt-probe-nocursor")).toBe(false);
    await click("probe-start-state1");
    expect(document.body.classList.contains("vt-probe-nocursor")).toBe(false);
  });

  it.each([
    { key: { key: "Alt", code: "AltRight" }, mode: "state2", stops: true },
    { key: { key: "Alt", code: "AltLeft" }, mode: "state2", stops: false },
    { key: { key: "Escape", code: "Escape" }, mode: "state2", stops: false },
    { key: { key: "Alt", code: "AltRight" }, mode: "off", stops: false },
  ])("releasing $key.code in $mode stops: $stops", async ({ key, mode, stops }) => {
    await mount();
    if (mode === "state2") await click("probe-start-state2");
    fireEvent.keyDown(window, key);
    fireEvent.keyUp(window, key);
    await settle();
    expect(double.callsOf("native_probe_stop").length).toBe(stops ? 1 : 0);
    expect(screen.getByTestId("seen-escapes").textContent).toBe(key.key === "Escape" ? "1" : "0");
  });

  it("writes a heartbeat line every 2 s only when events arrived", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    await mount();
    await click("probe-start-state2");
    await advance(2000);
    expect(log).not.toHaveBeenCalled();
    act(() => {
      double.fire(MOTION_EVENT, batch(1, 1, 1, 1, 3));
      double.fire(MOTION_EVENT, batch(2, 1, 1, 1, 7));
    });
    await advance(2000);
    const lines = log.mock.calls.map((c) => String(c[0])).filter((l) => l.startsWith("[probe hb]"));
    expect(lines).toHaveLength(1);
    expect(lines[0]).toContain("events=2");
    expect(lines[0]).toContain("latMean=5.00ms");
    expect(lines[0]).toContain("latPeak=7.00ms");
    expect(lines[0]).toContain("flushEmits=");
    await advance(2000);
    expect(log.mock.calls.filter((c) => String(c[0]).startsWith("[probe hb]"))).toHaveLength(1);
  });
});

describe("probe soak test", () => {
  it("reports the minute's events and the fresh statistics after 60 s", async () => {
    await mount();
    await click("probe-start-state2");
    act(() => double.fire(MOTION_EVENT, batch(1, 50, 50, 5)));
    await click("probe-soak");
    act(() => {
      double.fire(MOTION_EVENT, batch(2, 3, -4, 2, 2));
      double.fire(MOTION_EVENT, batch(4, -3, 0, 1, 6));
    });
    fireEvent.keyDown(window, { key: "Escape", code: "Escape" });
    await advance(SOAK_MS - 1000);
    expect(screen.queryByTestId("soak-report")).toBeNull();
    current = { ...current, absSamplesDropped: 2, warps: 9, reclips: 1, emitErrors: 0, achievedHz: 250.25 };
    await advance(1000);
    const value = (key: string) => screen.getByTestId(`soak-${key}`).textContent;
    expect(value("events")).toBe("2");
    expect(value("seqGaps")).toBe("1");
    expect(value("samples")).toBe("3");
    expect(value("latencyMeanMs")).toBe("4");
    expect(value("latencyPeakMs")).toBe("6");
    expect(value("travelX")).toBe("6");
    expect(value("travelY")).toBe("4");
    expect(value("escapes")).toBe("1");
    expect(value("stillActive")).toBe("true");
    expect(value("absSamplesDropped")).toBe("2");
    expect(value("warps")).toBe("9");
    expect(value("reclips")).toBe("1");
    expect(value("emitErrors")).toBe("0");
    expect(value("achievedHz")).toBe("250.25");
  });
});
