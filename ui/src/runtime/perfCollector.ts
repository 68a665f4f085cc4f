// The web app's runtime performance counters. While the Diagnostics switch is on, the capture,
// engine, HID and stream code counts and times here, and once a second the pending metrics go to
// the desktop's runtime-perf log as one line; while it is off every operation does nothing.
import { flagOn, StorageKeys } from "../base/storage";
import { invoke } from "../ipc/bridge";

export const kPerfFlushMs = 1000;

interface Metric {
  count: number;
  total: number;
  max: number;
}

export interface PerfCollectorDeps {
  isOn?: () => boolean;
  write?: (line: string) => Promise<unknown>;
  now?: () => number;
  isoNow?: () => string;
  setInterval?: (tick: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  console?: Pick<Console, "info" | "warn">;
}

const round3 = (value: number) => Math.round(value * 1000) / 1000;

// The switch's value, also handed to every HID session the web app starts.
export function runtimePerfLoggingOn(): boolean {
  return flagOn(StorageKeys.runtimePerfLog);
}

export class PerfCollector {
  private metrics = new Map<string, Metric>();
  private timer: unknown = null;
  private flushing = false;
  private announced = false;
  private readonly isOn: () => boolean;
  private readonly write: (line: string) => Promise<unknown>;
  private readonly now: () => number;
  private readonly isoNow: () => string;
  private readonly startTimer: (tick: () => void, ms: number) => unknown;
  private readonly stopTimer: (handle: unknown) => void;
  private readonly console: Pick<Console, "info" | "warn">;

  constructor(deps: PerfCollectorDeps = {}) {
    this.isOn = deps.isOn ?? runtimePerfLoggingOn;
    this.write = deps.write ?? ((line) => invoke("runtime_perf_log", { line }));
    this.now = deps.now ?? (() => performance.now());
    this.isoNow = deps.isoNow ?? (() => new Date().toISOString());
    this.startTimer = deps.setInterval ?? ((tick, ms) => setInterval(tick, ms));
    this.stopTimer = deps.clearInterval ?? ((handle) => clearInterval(handle as ReturnType<typeof setInterval>));
    this.console = deps.console ?? console;
  }

  count(name: string, n = 1): void {
    const metric = this.metric(name);
    if (metric) metric.count += n;
  }

  sample(name: string, value: number): void {
    const metric = this.metric(name);
    if (!metric) return;
    metric.count += 1;
    metric.total += value;
    metric.max = Math.max(metric.max, value);
  }

  timeSince(name: string, start: number): void {
    if (this.active()) this.sample(name, this.now() - start);
  }

  timePromise<T>(name: string, promise: Promise<T>): Promise<T> {
    if (!this.active()) return promise;
    const start = this.now();
    const done = () => this.timeSince(name, start);
    return promise.then(
      (value) => {
        done();
        return value;
      },
      (error: unknown) => {
        done();
        throw error;
      },
    );
  }

  // One tick of the timer: the pending metrics, sorted by name, as one line.
  async flush(): Promise<void> {
    if (!this.active() || this.flushing || this.metrics.size === 0) return;
    const names = [...this.metrics.keys()].sort();
    const metrics: Record<string, { count: number; total: number; avg: number; max: number }> = {};
    for (const name of names) {
      const m = this.metrics.get(name) as Metric;
      const total = round3(m.total);
      metrics[name] = { count: m.count, total, avg: m.count === 0 ? 0 : round3(m.total / m.count), max: round3(m.max) };
    }
    this.metrics.clear();
    this.flushing = true;
    try {
      const path = await this.write(JSON.stringify({ kind: "runtime-perf", ts: this.isoNow(), metrics }));
      if (!this.announced) {
        this.announced = true;
        this.console.info("[runtime-perf] logging to", path);
      }
    } catch (error) {
      this.console.warn("[runtime-perf] write failed", error);
    } finally {
      this.flushing = false;
    }
  }

  // Whether the switch is on; finding it off stops the timer and drops what is pending.
  private active(): boolean {
    if (this.isOn()) return true;
    if (this.timer !== null) this.stopTimer(this.timer);
    this.timer = null;
    this.metrics.clear();
    return false;
  }

  private metric(name: string): Metric | null {
    if (!this.active()) return null;
    if (this.timer === null) this.timer = this.startTimer(() => void this.flush(), kPerfFlushMs);
    let metric = this.metrics.get(name);
    if (!metric) {
      metric = { count: 0, total: 0, max: 0 };
      this.metrics.set(name, metric);
    }
    return metric;
  }
}

// The window's one collector.
export const perf = new PerfCollector();
