import { describe, expect, it, vi } from "vitest";
import { setFlag, StorageKeys } from "../base/storage";
import { touchSessionArgs } from "../cursorLink";
import { PlayFlow } from "../play";
import { kPerfFlushMs, PerfCollector } from "./perfCollector";

function collector(on: { value: boolean }) {
  const lines: string[] = [];
  const ticks: Array<() => void> = [];
  const stopped: unknown[] = [];
  let clock = 0;
  const perf = new PerfCollector({
    isOn: () => on.value,
    write: async (line) => {
      lines.push(line);
      return "/data/runtime-perf/runtime-perf-1.jsonl";
    },
    now: () => clock,
    isoNow: () => "2026-12-17T16:00:00.000Z",
    setInterval: (tick, ms) => {
      expect(ms).toBe(kPerfFlushMs);
      ticks.push(tick);
      return ticks.length;
    },
    clearInterval: (handle) => stopped.push(handle),
    console: { info: () => {}, warn: () => {} },
  });
  return { perf, lines, ticks, stopped, advance: (ms: number) => (clock += ms) };
}

describe("perf collector", () => {
  it("while on, writes the pending metrics once a tick as one sorted line", async () => {
    const on = { value: true };
    const { perf, lines, ticks, advance } = collector(on);
    perf.count("stream.frame.write");
    perf.count("stream.frame.write", 2);
    const start = 0;
    advance(1.23456);
    perf.timeSince("stream.frame.write.ms", start);
    perf.sample("capture.pointermove.batchSize", 4);
    perf.sample("capture.pointermove.batchSize", 2);
    expect(ticks).toHaveLength(1); // the first operation started the one timer
    await perf.flush();
    expect(lines).toHaveLength(1);
    const line = JSON.parse(lines[0]);
    expect(Object.keys(line)).toEqual(["kind", "ts", "metrics"]);
    expect(line.kind).toBe("runtime-perf");
    expect(Object.keys(line.metrics)).toEqual(["capture.pointermove.batchSize", "stream.frame.write", "stream.frame.write.ms"]);
    expect(line.metrics["stream.frame.write"]).toEqual({ count: 3, total: 0, avg: 0, max: 0 });
    expect(line.metrics["stream.frame.write.ms"]).toEqual({ count: 1, total: 1.235, avg: 1.235, max: 1.235 });
    expect(line.metrics["capture.pointermove.batchSize"]).toEqual({ count: 2, total: 6, avg: 3, max: 4 });
    await perf.flush(); // nothing pending: nothing written
    expect(lines).toHaveLength(1);
  });

  it("while off, counts nothing, starts no timer and writes nothing", async () => {
    const { perf, lines, ticks } = collector({ value: false });
    perf.count("stream.frame.write");
    perf.sample("capture.mousemove.absDx", 3);
    const passed = Promise.resolve(7);
    expect(perf.timePromise("ipc.hid.touch.ms", passed)).toBe(passed);
    await perf.flush();
    expect(ticks).toHaveLength(0);
    expect(lines).toHaveLength(0);
  });

  it("turned off, stops its timer and drops the counts not yet written", async () => {
    const on = { value: true };
    const { perf, lines, stopped } = collector(on);
    perf.count("stream.frame.write");
    on.value = false;
    await perf.flush();
    expect(stopped).toEqual([1]);
    on.value = true;
    perf.count("stream.close.unexpected");
    await perf.flush();
    expect(lines.map((l) => Object.keys(JSON.parse(l).metrics))).toEqual([["stream.close.unexpected"]]);
  });
});

describe("the switch reaches every HID session the web app starts", () => {
  const phone = { name: "Pixel", platformId: "usb:1-2", vid: 0x18d1, pid: 0x2d01, serial: "s" };
  async function playFlowArgs(): Promise<Record<string, unknown>> {
    const call = vi.fn(async () => null);
    const flow = new PlayFlow(call);
    flow.noteDevices([phone]);
    await flow.startSession();
    const start = call.mock.calls.find((c) => (c as unknown[])[0] === "hid_session_start") as unknown as [string, { args: Record<string, unknown> }];
    return start[1].args;
  }
  const touchArgs = async () => touchSessionArgs({ deviceSelector: "usb:1-2", transport: { kind: "aoa" } }).args as Record<string, unknown>;

  it.each([
    { road: "the Play panel", args: playFlowArgs },
    { road: "a touch-only session", args: touchArgs },
  ])("$road passes runtimePerfLogging while the switch is on and leaves it out while off", async ({ args }) => {
    setFlag(StorageKeys.runtimePerfLog, true);
    expect((await args()).runtimePerfLogging).toBe(true);
    setFlag(StorageKeys.runtimePerfLog, false);
    expect("runtimePerfLogging" in (await args())).toBe(false);
  });
});
