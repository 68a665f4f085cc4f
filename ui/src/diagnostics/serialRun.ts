// What the serial-link run section reads of the latest run's summary, and the order in which it
// shows its warnings. Values come from the native side and are read defensively: an absent field
// is treated like null.

export interface LatencyMs {
  count?: number;
  p99?: number;
  p999?: number;
  max?: number;
}

export interface PhoneCursorArrival {
  secs?: number;
  packets?: number;
  p99Ms?: number;
  p999Ms?: number;
  maxMs?: number;
  readerLateMs?: LatencyMs | null;
  readerBlockedMs?: LatencyMs | null;
}

export interface ArrivalContinuousTotals {
  windows?: number;
  windowsConsidered?: number;
  windowsRejected?: number;
  secs?: number;
  packets?: number;
  gapsOver1p5t?: number;
  gapsOver3t?: number;
  gapsUnder0p5t?: number;
  gapsOverTPlus4?: number;
  maxOfWindowMaxMs?: number;
}

export interface DiagWarning {
  level?: string;
  code?: string;
  message?: string;
}

export interface DiagRunSummary {
  arrivalRunCoversRun?: boolean;
  arrivalThresholdsValid?: boolean;
  tickChecks?: { tickWindowCoversRun?: boolean | null; tickWindowGaps?: number | null; tickWindowGapSecs?: number | null } | null;
  warnings?: DiagWarning[];
  arrivalRun?: PhoneCursorArrival | null;
  arrivalContinuousTotals?: ArrivalContinuousTotals | null;
}

export interface DiagReplay {
  summary?: DiagRunSummary | null;
}

export type RunBox = { tone: "warn" | "err"; key: string; params?: Record<string, string | number> } | { tone: "warn" | "err"; message: string };

export const kResumesExcludedCode = "cursor_arrival_resumes_excluded";

const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export const fixed = (value: unknown, digits: number): string => num(value).toFixed(digits);

// The share of packets over T + 4 ms in percent, or a dash when no packet arrived.
export function tPlus4Ratio(count: unknown, packets: unknown): string {
  return num(packets) > 0 ? ((num(count) / num(packets)) * 100).toFixed(2) : "—";
}

export function runBoxes(summary: DiagRunSummary): RunBox[] {
  const boxes: RunBox[] = [];
  if (summary.arrivalRunCoversRun === false) boxes.push({ tone: "warn", key: "serialRoute.run.arrivalMissing" });
  if (summary.arrivalThresholdsValid === false) boxes.push({ tone: "warn", key: "serialRoute.run.arrivalThresholdsMissing" });
  const ticks = summary.tickChecks ?? {};
  if (ticks.tickWindowCoversRun === false) boxes.push({ tone: "warn", key: "serialRoute.run.tickWindowMissing" });
  if (num(ticks.tickWindowGaps) > 0) {
    boxes.push({
      tone: "warn",
      key: "serialRoute.run.tickWindowGaps",
      params: { count: num(ticks.tickWindowGaps), secs: fixed(ticks.tickWindowGapSecs, 3) },
    });
  }
  for (const warning of Array.isArray(summary.warnings) ? summary.warnings : []) {
    const tone = warning.level === "error" ? "err" : "warn";
    if (warning.code === kResumesExcludedCode) boxes.push({ tone, key: "serialRoute.run.resumesExcluded" });
    else boxes.push({ tone, message: String(warning.message ?? "") });
  }
  return boxes;
}
