// The raw Touch test of the Diagnostics page: a touch-only HID session, a raw-coordinate session
// on the phone and its test surface's orientation, followed by a status poll that notices an end
// from elsewhere (the command-line tool).
import { isRecord } from "../base/records";
import { Store } from "../base/store";
import type { Invoke } from "./selfTest";
import { touchSessionArgs, type TouchOutput } from "./touchOutput";
import { errorCodeOr } from "../base/errors";

export const kRawTestPollMs = 750;

export type RawPhase = "idle" | "starting" | "active" | "stopping";
export type RawOrientation = "portrait" | "landscape" | "reverseLandscape";
export const kRawOrientations: RawOrientation[] = ["portrait", "landscape", "reverseLandscape"];

export interface RawReady {
  target: string;
  wPx: number;
  hPx: number;
  rotation: number;
  capW: number;
  capH: number;
}

export interface RawHit {
  actionMasked: number;
  rawX: number;
  rawY: number;
  x: number;
  y: number;
  deviceId: number;
  source: number;
  toolType: number;
}

export interface RawTestState {
  phase: RawPhase;
  orientation: RawOrientation;
  sessionId: string | null;
  logPath: string | null;
  ready: RawReady | null;
  hit: RawHit | null;
  error: string | null;
}

const kInitial: RawTestState = {
  phase: "idle",
  orientation: "portrait",
  sessionId: null,
  logPath: null,
  ready: null,
  hit: null,
  error: null,
};

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

export class RawTest extends Store<RawTestState> {
  private run = 0;
  private timer: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly call: Invoke) {
    super(kInitial);
  }

  async enable(output: TouchOutput | null): Promise<void> {
    if (this.state.phase !== "idle" || output === null) return;
    const run = ++this.run;
    let started: "none" | "hid" | "rawTest" = "none";
    this.update({ phase: "starting", error: null, ready: null, hit: null, sessionId: null, logPath: null });
    const undo = async () => {
      if (started === "rawTest") await this.call("cursor_link_raw_test_end").catch(() => {});
      else if (started === "hid") await this.call("hid_session_stop").catch(() => {});
    };
    try {
      await this.call("hid_session_start", touchSessionArgs(output));
      started = "hid";
      if (run !== this.run) return await undo();
      const status = await this.call("cursor_link_raw_test_begin", {});
      started = "rawTest";
      if (run !== this.run) return await undo();
      this.update({ sessionId: isRecord(status) ? text(status.sessionId) : null, logPath: isRecord(status) ? text(status.logPath) : null });
      await this.call("cursor_link_raw_test_set_orientation", { target: this.state.orientation });
      if (run !== this.run) return await undo();
      this.update({ phase: "active" });
      this.startPolling();
    } catch (error) {
      if (run !== this.run) return await undo();
      this.update({ error: errorCodeOr(error, "unknown") });
      await undo();
      this.update({ phase: "idle", sessionId: null });
    }
  }

  async stop(): Promise<void> {
    if (this.state.phase !== "active") return;
    this.stopPolling();
    this.update({ phase: "stopping" });
    try {
      await this.call("cursor_link_raw_test_end");
    } catch (error) {
      this.update({ error: errorCodeOr(error, "unknown") });
      await this.call("hid_session_stop").catch(() => {});
    }
    this.update({ phase: "idle", sessionId: null });
  }

  async setOrientation(orientation: RawOrientation): Promise<void> {
    this.update({ orientation, ready: null });
    if (this.state.phase !== "active") return;
    try {
      await this.call("cursor_link_raw_test_set_orientation", { target: orientation });
    } catch (error) {
      this.update({ error: errorCodeOr(error, "unknown") });
    }
  }

  async tap(xPct: number, yPct: number): Promise<void> {
    if (this.state.phase !== "active") return;
    try {
      await this.call("cursor_link_raw_test_tap", { xPct, yPct });
    } catch (error) {
      this.update({ error: errorCodeOr(error, "unknown") });
    }
  }

  onCal(payload: unknown): void {
    if (!isRecord(payload) || this.state.sessionId === null || payload.sessionId !== this.state.sessionId) return;
    if (payload.kind === "rawTestReady" || payload.kind === "rawTestReady2") {
      this.update({ ready: payload as unknown as RawReady });
    } else if (payload.kind === "rawTestHit") {
      this.update({ hit: payload as unknown as RawHit });
    }
  }

  async poll(): Promise<void> {
    if (this.state.phase !== "active") return;
    let status: unknown;
    try {
      status = await this.call("cursor_link_raw_test_status");
    } catch {
      return;
    }
    if (this.state.phase !== "active" || !isRecord(status)) return;
    if (status.active !== true) {
      this.stopPolling();
      this.update({ phase: "idle", sessionId: null });
      return;
    }
    const orientation = kRawOrientations.find((o) => o === status.orientation) ?? this.state.orientation;
    this.update({ logPath: text(status.logPath) ?? this.state.logPath, orientation });
  }

  // Leaving the page ends a running test, or the HID session of one that never began.
  async leave(): Promise<void> {
    const phase = this.state.phase;
    this.run++;
    this.stopPolling();
    if (phase === "active") await this.call("cursor_link_raw_test_end").catch(() => {});
    this.update({ ...kInitial, orientation: this.state.orientation });
  }

  private startPolling(): void {
    this.stopPolling();
    void this.poll();
    this.timer = setInterval(() => void this.poll(), kRawTestPollMs);
  }

  private stopPolling(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }
}
