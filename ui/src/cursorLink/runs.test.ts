import { afterEach, describe, expect, it, vi } from "vitest";
import { displayGate } from "./displayGate";
import { kRawTestPollMs, RawTest } from "./rawTest";
import { selfTestBlock, SelfTestRun } from "./selfTest";
import type { TouchOutput } from "./touchOutput";

const serial: TouchOutput = { deviceSelector: "COM7", transport: { kind: "serial", port: "COM7" } };
const status = (active: boolean, extra: Record<string, unknown> = {}) => ({
  active,
  sessionId: active ? "s1" : null,
  orientation: active ? "portrait" : null,
  logPath: active ? "/logs/ruzadi-raw-test-logs/s1.log" : null,
  ...extra,
});

// A native side that answers from a table and can refuse one command.
function nativeSide(refuse: string | null = null, answers: Record<string, unknown> = {}) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  const call = async (command: string, args?: Record<string, unknown>) => {
    calls.push([command, args]);
    if (command === refuse) throw `${command}_refused`;
    return command in answers ? answers[command] : null;
  };
  return { call, calls, names: () => calls.map(([c]) => c) };
}

afterEach(() => vi.useRealTimers());

describe("raw Touch test", () => {
  it.each([
    { refuse: "hid_session_start", undo: [] },
    { refuse: "cursor_link_raw_test_begin", undo: ["hid_session_stop"] },
    { refuse: "cursor_link_raw_test_set_orientation", undo: ["cursor_link_raw_test_end"] },
  ])("a refused $refuse is shown and undone by $undo", async ({ refuse, undo }) => {
    const native = nativeSide(refuse, { cursor_link_raw_test_begin: status(true) });
    const test = new RawTest(native.call);
    const phases: string[] = [];
    test.subscribe(() => phases.push(test.getState().phase));
    await test.enable(serial);
    const at = native.names().indexOf(refuse);
    expect(native.names().slice(at + 1)).toEqual(undo);
    expect(test.getState()).toMatchObject({ phase: "idle", error: `${refuse}_refused` });
    expect(phases[0]).toBe("starting");
  });

  it("starts a touch-only session, the raw test and the chosen orientation, then polls", async () => {
    vi.useFakeTimers();
    const native = nativeSide(null, { cursor_link_raw_test_begin: status(true), cursor_link_raw_test_status: status(true) });
    const test = new RawTest(native.call);
    await test.setOrientation("landscape");
    await test.enable(serial);
    expect(native.calls.slice(0, 3)).toEqual([
      ["hid_session_start", { args: { deviceSelector: "COM7", devices: ["touch"], transport: { kind: "serial", port: "COM7" } } }],
      ["cursor_link_raw_test_begin", {}],
      ["cursor_link_raw_test_set_orientation", { target: "landscape" }],
    ]);
    expect(test.getState()).toMatchObject({ phase: "active", sessionId: "s1", logPath: "/logs/ruzadi-raw-test-logs/s1.log" });
    native.calls.length = 0;
    await vi.advanceTimersByTimeAsync(kRawTestPollMs);
    expect(native.names()).toEqual(["cursor_link_raw_test_status"]);
    await test.leave();
    expect(native.names()).toContain("cursor_link_raw_test_end");
  });

  it("returns to idle at the first poll after an end elsewhere", async () => {
    vi.useFakeTimers();
    const answers: Record<string, unknown> = { cursor_link_raw_test_begin: status(true), cursor_link_raw_test_status: status(true) };
    const test = new RawTest(nativeSide(null, answers).call);
    await test.enable(serial);
    answers.cursor_link_raw_test_status = status(false);
    await vi.advanceTimersByTimeAsync(kRawTestPollMs);
    expect(test.getState().phase).toBe("idle");
  });

  it("takes only its own session's records and forgets readiness on a turn", async () => {
    const test = new RawTest(nativeSide(null, { cursor_link_raw_test_begin: status(true) }).call);
    await test.enable(serial);
    const ready = { kind: "rawTestReady2", sessionId: "s1", target: "portrait", wPx: 1080, hPx: 2400, rotation: 0, capW: 1080, capH: 2400 };
    test.onCal({ ...ready, sessionId: "other" });
    expect(test.getState().ready).toBeNull();
    test.onCal(ready);
    expect(test.getState().ready).toMatchObject({ wPx: 1080 });
    await test.setOrientation("reverseLandscape");
    expect(test.getState().ready).toBeNull();
  });

  it("stops the HID session when leaving during the start", async () => {
    let answer: (value: unknown) => void = () => {};
    const calls: string[] = [];
    const test = new RawTest((command) => {
      calls.push(command);
      return command === "hid_session_start" ? new Promise((resolve) => (answer = resolve)) : Promise.resolve(null);
    });
    const starting = test.enable(serial);
    await test.leave();
    answer(null);
    await starting;
    expect(calls).toEqual(["hid_session_start", "hid_session_stop"]);
  });
});

describe("automatic self-test", () => {
  it.each([
    { input: { connected: false, hasDocument: true, mappingRuns: false, output: serial }, block: "notConnected" },
    { input: { connected: true, hasDocument: false, mappingRuns: true, output: null }, block: "noDocument" },
    { input: { connected: true, hasDocument: true, mappingRuns: true, output: serial }, block: "mappingRuns" },
    { input: { connected: true, hasDocument: true, mappingRuns: false, output: null }, block: "noTransport" },
    { input: { connected: true, hasDocument: true, mappingRuns: false, output: serial }, block: null },
  ])("is held back by $block", ({ input, block }) => {
    expect(selfTestBlock(input)).toBe(block);
  });

  it.each([
    { refuse: "hid_session_start", undo: [] },
    { refuse: "cursor_link_raw_test_begin", undo: ["hid_session_stop"] },
    { refuse: "cursor_link_raw_test_sweep", undo: ["cursor_link_raw_test_end"] },
  ])("a refused $refuse is undone by $undo", async ({ refuse, undo }) => {
    const native = nativeSide(refuse, { cursor_link_raw_test_sweep: { sweepId: "w1" } });
    const run = new SelfTestRun(native.call);
    await run.start(serial);
    expect(native.names().slice(native.names().indexOf(refuse) + 1)).toEqual(undo);
    expect(run.getState()).toMatchObject({ phase: "idle", error: `${refuse}_refused` });
  });

  it("follows only its own sweep and undoes it on close", async () => {
    const native = nativeSide(null, { cursor_link_raw_test_sweep: { sweepId: "w1" } });
    const run = new SelfTestRun(native.call);
    await run.start(serial);
    expect(native.calls[0]).toEqual([
      "hid_session_start",
      { args: { deviceSelector: "COM7", devices: ["touch"], transport: serial.transport, owner: "mapping-self-test" } },
    ]);
    expect(native.calls.slice(1)).toEqual([
      ["cursor_link_raw_test_begin", { options: { selfTest: true } }],
      ["cursor_link_raw_test_sweep", { plan: {} }],
    ]);
    run.onProgress({ sweepId: "other", overallCompleted: 40 });
    run.onProgress({ sweepId: "w1", overallCompleted: 3, overallTotal: 87 });
    expect(run.getState().progress?.overallCompleted).toBe(3);
    native.calls.length = 0;
    await run.close();
    expect(native.calls).toEqual([
      ["cursor_link_raw_test_sweep_cancel", { sweepId: "w1" }],
      ["cursor_link_raw_test_end", undefined],
    ]);
  });
});

describe("display gate", () => {
  const external = { displayId: 2, physicalWidth: 1920, physicalHeight: 1080, logicalWidth: 1920, logicalHeight: 1080 };
  it.each([
    { name: "no document", doc: null, verdict: "display_params_untrusted" },
    { name: "no default display", doc: { topologyKind: "internal" }, verdict: "display_params_untrusted" },
    { name: "no kind", doc: { defaultDisplay: {} }, verdict: "topology_ambiguous" },
    {
      name: "internal, trusted",
      doc: { topologyKind: "internal", defaultDisplay: {}, effectiveSizeTrust: "trusted", nativeWidth: 1080, nativeHeight: 2400 },
      verdict: "ready",
    },
    {
      name: "internal, trust unknown",
      doc: { topologyKind: "internal_override", defaultDisplay: {}, nativeWidth: 1080, nativeHeight: 2400 },
      verdict: "display_params_untrusted",
    },
    {
      name: "two monitors, neither addressed",
      doc: { topologyKind: "ruzadi", defaultDisplay: {}, targetDisplayId: 9, externalDisplays: [external, { ...external, displayId: 3 }] },
      verdict: "topology_ambiguous",
    },
    {
      name: "desktop mode, trust not consulted",
      doc: { topologyKind: "desktop", defaultDisplay: {}, targetDisplayId: 2, externalDisplays: [external] },
      verdict: "ready",
    },
  ])("$name: $verdict", ({ doc, verdict }) => {
    expect(displayGate(doc).verdict).toBe(verdict);
  });

  it("notes a letterboxed mirror", () => {
    const gate = displayGate({
      topologyKind: "ruzadi_override",
      defaultDisplay: { rotation: 0 },
      effectiveSizeTrust: "trusted",
      effectiveLogicalWidth: 1080,
      effectiveLogicalHeight: 2400,
      targetDisplayId: 2,
      externalDisplays: [external],
    });
    expect(gate).toMatchObject({ verdict: "ready", topology: "ruzadi", letterboxed: true, orientation: "portrait", external: { w: 1920, h: 1080 } });
  });
});
