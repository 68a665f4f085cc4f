// The automatic mapping self-test of the calibration step: a HID session owned by the test, a
// raw-coordinate session in self-test mode, then the sweep. What was started is undone when a
// step fails or the dialog closes.
import { isRecord } from "../base/records";
import { Store } from "../base/store";
import { touchSessionArgs, type TouchOutput } from "./touchOutput";
import { errorCodeOr } from "../base/errors";

export const kSelfTestOwner = "mapping-self-test";
export const kSweepProgressEvent = "vokta://mapping-self-test-progress";
export const kSweepDoneEvent = "vokta://mapping-self-test-done";

export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface SweepProgress {
  sweepId: string;
  phase: string;
  direction: string;
  directionIndex: number;
  directionTotal: number;
  pointIndex: number;
  pointTotal: number;
  overallCompleted: number;
  overallTotal: number;
}

export interface SweepReport {
  sweepId: string;
  verdict: { perDirection: Record<string, unknown>; session: string; flags: string[]; summary: string; technicalDetails: string };
  reportText: string;
  artifactPath: string;
  logPath: string;
  priority: string[];
}

export type SelfTestPhase = "idle" | "starting" | "running" | "done";

export interface SelfTestState {
  phase: SelfTestPhase;
  sweepId: string | null;
  progress: SweepProgress | null;
  report: SweepReport | null;
  error: string | null;
}

export interface SelfTestInput {
  connected: boolean;
  hasDocument: boolean;
  mappingRuns: boolean;
  output: TouchOutput | null;
}

export type SelfTestBlock = "notConnected" | "noDocument" | "mappingRuns" | "noTransport" | null;

export function selfTestBlock(input: SelfTestInput): SelfTestBlock {
  if (!input.connected) return "notConnected";
  if (!input.hasDocument) return "noDocument";
  if (input.mappingRuns) return "mappingRuns";
  if (input.output === null) return "noTransport";
  return null;
}

const kIdle: SelfTestState = { phase: "idle", sweepId: null, progress: null, report: null, error: null };

export class SelfTestRun extends Store<SelfTestState> {
  private run = 0;
  private started: "none" | "hid" | "rawTest" = "none";

  constructor(private readonly call: Invoke) {
    super(kIdle);
  }

  async start(output: TouchOutput): Promise<void> {
    if (this.state.phase === "starting" || this.state.phase === "running") return;
    const run = ++this.run;
    this.started = "none";
    this.update({ ...kIdle, phase: "starting" });
    try {
      await this.call("hid_session_start", touchSessionArgs(output, kSelfTestOwner));
      this.started = "hid";
      if (run !== this.run) return this.undo();
      await this.call("cursor_link_raw_test_begin", { options: { selfTest: true } });
      this.started = "rawTest";
      if (run !== this.run) return this.undo();
      const answer = await this.call("cursor_link_raw_test_sweep", { plan: {} });
      const sweepId = isRecord(answer) && typeof answer.sweepId === "string" ? answer.sweepId : "";
      if (run !== this.run) {
        await this.call("cursor_link_raw_test_sweep_cancel", { sweepId }).catch(() => {});
        return this.undo();
      }
      this.update({ phase: "running", sweepId });
    } catch (error) {
      await this.undo();
      if (run === this.run) this.update({ phase: "idle", error: errorCodeOr(error, "unknown") });
    }
  }

  onProgress(payload: unknown): void {
    if (this.state.phase !== "running" || !isRecord(payload) || payload.sweepId !== this.state.sweepId) return;
    this.update({ progress: payload as unknown as SweepProgress });
  }

  // The sweep ends its raw-test session itself, which also stops the HID session.
  onDone(payload: unknown): void {
    if (this.state.phase !== "running" || !isRecord(payload) || payload.sweepId !== this.state.sweepId) return;
    this.started = "none";
    this.update({ phase: "done", report: payload as unknown as SweepReport });
  }

  async cancel(): Promise<void> {
    if (this.state.phase !== "running" || this.state.sweepId === null) return;
    await this.call("cursor_link_raw_test_sweep_cancel", { sweepId: this.state.sweepId }).catch(() => {});
  }

  // The dialog closes: a running sweep is cancelled and its raw test ended; a start in flight
  // undoes its own steps when they answer.
  async close(): Promise<void> {
    const phase = this.state.phase;
    this.run++;
    if (phase === "running") {
      await this.cancel();
      // the cancelled sweep may already have reported its end; ending twice is harmless
      this.started = "none";
      await this.call("cursor_link_raw_test_end").catch(() => {});
    }
    this.update(kIdle);
  }

  private async undo(): Promise<void> {
    const started = this.started;
    this.started = "none";
    if (started === "rawTest") await this.call("cursor_link_raw_test_end").catch(() => {});
    else if (started === "hid") await this.call("hid_session_stop").catch(() => {});
  }
}
