// What the probe page learns from the motion events: counts, sequence gaps, latency against the
// emit time, travel, and the marker that follows half the motion around the frame.

export interface ProbeStats {
  active: boolean;
  mode: string;
  wmInputTotal: number;
  relSamples: number;
  absSamplesDropped: number;
  flushTicks: number;
  flushEmits: number;
  emitErrors: number;
  achievedHz: number;
  emitUsMax: number;
  emitUsAvg: number;
  warps: number;
  reclips: number;
  clipExpected: number[] | null;
  clipActual: number[] | null;
  foreground: boolean;
  hwnd: number;
  foregroundHwnd: number;
}

export interface ProbeMotionBatch {
  seq: number;
  dx: number;
  dy: number;
  samples: number;
  emitTsMs: number;
  wmInputTotal: number;
  absDropped: number;
  warps: number;
}

export interface TallySnapshot {
  events: number;
  seqGaps: number;
  samples: number;
  latencyMeanMs: number;
  latencyPeakMs: number;
  largestGapMs: number;
  travelX: number;
  travelY: number;
}

export class MotionTally {
  private events = 0;
  private seqGaps = 0;
  private samples = 0;
  private latencySum = 0;
  private latencyPeak = 0;
  private largestGap = 0;
  private travelX = 0;
  private travelY = 0;
  private lastSeq: number | undefined;
  private lastArrival: number | undefined;

  add(batch: ProbeMotionBatch, nowMs: number): void {
    this.events += 1;
    if (this.lastSeq !== undefined && batch.seq > this.lastSeq + 1) this.seqGaps += batch.seq - this.lastSeq - 1;
    this.lastSeq = batch.seq;
    const latency = nowMs - batch.emitTsMs;
    this.latencySum += latency;
    this.latencyPeak = Math.max(this.latencyPeak, latency);
    if (this.lastArrival !== undefined) this.largestGap = Math.max(this.largestGap, nowMs - this.lastArrival);
    this.lastArrival = nowMs;
    this.samples += batch.samples;
    this.travelX += Math.abs(batch.dx);
    this.travelY += Math.abs(batch.dy);
  }

  snapshot(): TallySnapshot {
    return {
      events: this.events,
      seqGaps: this.seqGaps,
      samples: this.samples,
      latencyMeanMs: this.events === 0 ? 0 : this.latencySum / this.events,
      latencyPeakMs: this.latencyPeak,
      largestGapMs: this.largestGap,
      travelX: this.travelX,
      travelY: this.travelY,
    };
  }
}

export const FRAME_WIDTH = 340;
export const FRAME_HEIGHT = 480;

function wrap(value: number, size: number): number {
  return ((value % size) + size) % size;
}

// The marker moves by half of the motion and comes back in on the opposite edge.
export function moveMarker(at: { x: number; y: number }, dx: number, dy: number): { x: number; y: number } {
  return { x: wrap(at.x + dx / 2, FRAME_WIDTH), y: wrap(at.y + dy / 2, FRAME_HEIGHT) };
}

export function heartbeatLine(window: TallySnapshot, stats: ProbeStats | undefined): string {
  const ms = (v: number) => `${v.toFixed(2)}ms`;
  return (
    `[probe hb] events=${window.events} latMean=${ms(window.latencyMeanMs)} latPeak=${ms(window.latencyPeakMs)}` +
    ` maxGap=${ms(window.largestGapMs)} emitUsAvg=${stats?.emitUsAvg ?? 0} emitUsMax=${stats?.emitUsMax ?? 0}` +
    ` achievedHz=${(stats?.achievedHz ?? 0).toFixed(1)} flushEmits=${stats?.flushEmits ?? 0}`
  );
}

export interface SoakReport extends TallySnapshot {
  escapes: number;
  stillActive: boolean;
  absSamplesDropped: number;
  warps: number;
  reclips: number;
  emitErrors: number;
  achievedHz: number;
}

export function soakReport(minute: TallySnapshot, escapes: number, fresh: ProbeStats): SoakReport {
  return {
    ...minute,
    escapes,
    stillActive: fresh.active,
    absSamplesDropped: fresh.absSamplesDropped,
    warps: fresh.warps,
    reclips: fresh.reclips,
    emitErrors: fresh.emitErrors,
    achievedHz: fresh.achievedHz,
  };
}
