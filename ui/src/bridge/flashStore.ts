// A firmware flash as the web app follows it: the command's refusal, or the run's progress from
// the "vokta://firmware-flash" events up to its one "done". Kept outside the screens so a run that
// started on the USB screen is still followed after the user went elsewhere.
import { SharedStore, useStore } from "../base/store";

export const kFirmwareFlashEvent = "vokta://firmware-flash";

export interface FirmwareFlashEvent {
  kind: string;
  line: string;
  success: boolean;
  phase: string;
  progress: number | null;
  etaMs: number;
}

export type FlashState = "idle" | "starting" | "running" | "done" | "failed" | "refused";

export interface FlashRun {
  state: FlashState;
  port: string | null;
  // "writing" or "rebooting" while running
  phase: string;
  progress: number;
  etaMs: number;
  log: string[];
  // the code `firmware_flash` refused with
  refusal: string | null;
}

const kLogLines = 200;

export const kIdleFlash: FlashRun = { state: "idle", port: null, phase: "", progress: 0, etaMs: 0, log: [], refusal: null };

export function isFlashing(run: FlashRun): boolean {
  return run.state === "starting" || run.state === "running";
}

// The run after one event. Only a run that is on takes events: a progress event computed just
// before "done" may still arrive after it, and "done" is the end.
export function applyFlashEvent(run: FlashRun, event: FirmwareFlashEvent): FlashRun {
  if (!isFlashing(run)) return run;
  switch (event.kind) {
    case "progress":
      return {
        ...run,
        state: "running",
        phase: event.phase,
        progress: typeof event.progress === "number" ? event.progress : run.progress,
        etaMs: event.etaMs,
      };
    case "log":
      return { ...run, state: "running", log: [...run.log, event.line].slice(-kLogLines) };
    case "done":
      return { ...run, state: event.success ? "done" : "failed", phase: "", progress: event.success ? 1 : run.progress, etaMs: 0 };
    default:
      return run;
  }
}

export const flashStore = new SharedStore<FlashRun>(kIdleFlash);

export function useFlashRun(): FlashRun {
  return useStore(flashStore);
}
