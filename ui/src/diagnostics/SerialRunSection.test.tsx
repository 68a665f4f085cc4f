import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import replays from "../../e2e/fixtures/diag-replay.json";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { BridgeSerialCard } from "./BridgeSerialCard";
import { SerialRunSection } from "./SerialRunSection";

async function show(replay: CommandHandler, live = true) {
  await setupLanguage();
  await i18next.changeLanguage("en");
  const double = createBridgeDouble("main", { diag_session_replay: replay });
  setBridgeForTesting(double.bridge);
  const view = render(<SerialRunSection live={live} />);
  await settle();
  return { double, view };
}

const texts = (testId: string) => screen.queryAllByTestId(testId).map((node) => node.textContent);

describe("serial-link run section", () => {
  it("shows every warning condition in order, with the native messages as text", async () => {
    await show(() => replays.everyWarning);
    const boxes = screen.getAllByTestId("serial-run-box");
    expect(boxes.map((box) => box.dataset.tone)).toEqual(["warn", "warn", "warn", "warn", "warn", "err", "err", "err", "warn", "err", "warn"]);
    expect(boxes.slice(0, 4).map((box) => box.textContent)).toEqual([
      expect.stringMatching(/^The latest run is missing a usable phone-side whole-run arrival report/),
      expect.stringMatching(/^The latest run has no single, self-proven cursor rate/),
      expect.stringMatching(/^The latest run's tick window covered less than 90%/),
      "The tick activity window excluded 3 idle or stopped-stream gap(s), 4.500 s total. cadenceRatio uses paced active time only.",
    ]);
    // the resumes warning reads the app's own text; the others show the recorder's message unchanged
    expect(boxes[8].textContent).toBe(
      "Some intervals were excluded as stream resumes (see §H4); check whether they materially exceed the show/hide edge count.",
    );
    expect(boxes[4].textContent).toBe(replays.everyWarning.summary.warnings[0].message);
    expect(boxes[10].textContent).toBe("<b>冷口首写超过 5 ms</b>；请检查 CH340 选择性挂起设置（见 §B5）");
    expect(boxes[10].querySelector("b")).toBeNull();

    expect(screen.getByTestId("serial-run-whole").textContent).toBe(
      "Whole run (includes pauses; diagnostics only)6012 packets · 50.123 sp99 12.4 · p99.9 31.9 · max 88.2 ms",
    );
    expect(screen.getByTestId("serial-run-continuous").textContent).toBe(
      "Continuous movement only (verdict)38 windows · 4750 packets · 38.000 sOnly this group is used for §2.2: 38/44 windows admitted, 6 rejected.",
    );
    expect(screen.getByTestId("serial-run-thresholds").textContent).toBe("Additive threshold counts> T + 4 ms: 19 (0.40%)> 1.5T: 11 · < 0.5T: 4 · > 3T: 1");
    expect(screen.getByTestId("serial-run-max").textContent).toBe("Upper bound of window maxima41.5 msNot p99 or p99.9; never substitute it for a percentile.");
    expect(texts("serial-run-reader")).toEqual([
      "Phone reader off-listen time (loop side)p99.9 6.75 msp99 2.5 · max 14 ms",
      "Phone reader blocked in read (upstream side)p99.9 11.5 msp99 9.25 · max 40.125 ms",
    ]);
    expect(screen.getByTestId("serial-run-scope")).toBeTruthy();
  });

  it("shows no warning for a clean run and a dash for the ratio of a group without packets", async () => {
    await show(() => replays.clean);
    expect(screen.queryAllByTestId("serial-run-box")).toEqual([]);
    expect(screen.getByTestId("serial-run-thresholds").textContent).toContain("> T + 4 ms: 0 (—%)");
    expect(screen.getByTestId("serial-run-continuous").textContent).toContain("0 windows · 0 packets · 0.000 s");
    expect(screen.getByTestId("serial-run-whole").textContent).toContain("3690 packets · 29.500 s");
    expect(screen.queryAllByTestId("serial-run-reader")).toEqual([]);
  });

  it.each([
    ["no run yet", () => null],
    ["a run still recording", () => ({ ...replays.clean, summary: null })],
    ["a failed call", () => Promise.reject("diag_unavailable")],
  ])("shows nothing for %s", async (_, replay) => {
    const { view } = await show(replay);
    expect(view.container.innerHTML).toBe("");
  });

  it("shows no arrival panel without either arrival group", async () => {
    await show(() => ({ summary: { ...replays.clean.summary, arrivalRun: null, arrivalContinuousTotals: null } }));
    expect(screen.queryByTestId("serial-run-arrival")).toBeNull();
    expect(screen.getByTestId("serial-run")).toBeTruthy();
  });
});

describe("serial-link run polling", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("asks at once and every second while live, stops when paused, and hides the section when a call fails", async () => {
    vi.useFakeTimers();
    await setupLanguage();
    await i18next.changeLanguage("en");
    let fail = false;
    const double = createBridgeDouble("main", {
      diag_session_replay: () => (fail ? Promise.reject("diag_unavailable") : replays.clean),
    });
    setBridgeForTesting(double.bridge);
    render(<BridgeSerialCard />);
    await settle();
    const polls = () => double.callsOf("diag_session_replay").length;
    expect(polls()).toBe(1);
    expect(screen.getByTestId("serial-run")).toBeTruthy();
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    expect(polls()).toBe(3);

    fireEvent.click(screen.getByTestId("bridge-serial-live"));
    expect(screen.getByTestId("bridge-serial-live").textContent).toBe("Paused");
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(polls()).toBe(3);

    fail = true;
    fireEvent.click(screen.getByTestId("bridge-serial-live"));
    await settle();
    expect(polls()).toBe(4);
    expect(screen.queryByTestId("serial-run")).toBeNull();
    fail = false;
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(polls()).toBe(5);
    expect(screen.getByTestId("serial-run")).toBeTruthy();
  });
});
