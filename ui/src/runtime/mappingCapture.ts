// The mapping window's side of the native mouse capture: which mode, rectangle and rate to ask
// for from what the page is doing, when to ask again, when to stop, and when the native motion,
// button and wheel events stand in for the page's own pointer events.
import { invoke } from "../ipc/bridge";

export interface CaptureInputs {
  aiming: boolean;
  mousePassthrough: boolean;
  cursorSensitivity: number;
  // The mapping frame in CSS pixels; null until it has been measured.
  frame: { x: number; y: number; width: number; height: number } | null;
  devicePixelRatio: number;
  reportRateCap: number;
}

export interface CaptureStartArgs {
  mode: "state1" | "state2";
  clip: { x: number; y: number; width: number; height: number } | null;
  flushHz: number;
  motionToWebview: boolean;
}

export function captureStartArgs(inputs: CaptureInputs): CaptureStartArgs {
  const scaled = inputs.cursorSensitivity !== 1;
  const dpr = inputs.devicePixelRatio;
  const frame = inputs.frame;
  return {
    mode: inputs.aiming || inputs.mousePassthrough || scaled ? "state2" : "state1",
    clip: frame ? { x: frame.x * dpr, y: frame.y * dpr, width: frame.width * dpr, height: frame.height * dpr } : null,
    flushHz: Math.min(1000, Math.max(30, Math.round(inputs.reportRateCap))),
    motionToWebview: inputs.mousePassthrough || (scaled && !inputs.aiming),
  };
}

function sameArgs(a: CaptureStartArgs, b: CaptureStartArgs): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export class MappingCaptureDriver {
  private captured: CaptureStartArgs | null = null;

  constructor(private readonly call: Invoke = invoke) {}

  // The page started capturing, or one of the inputs changed while it captures (a mode switch on
  // the native side). A failed start is followed by a stop, which releases what it had set up.
  async capture(inputs: CaptureInputs): Promise<boolean> {
    const args = captureStartArgs(inputs);
    if (this.captured && sameArgs(this.captured, args)) {
      return true;
    }
    try {
      await this.call("mapping_native_capture_start", { args });
      this.captured = args;
      return true;
    } catch {
      this.captured = null;
      await this.call("mapping_native_capture_stop").catch(() => undefined);
      return false;
    }
  }

  async release(): Promise<void> {
    this.captured = null;
    await this.call("mapping_native_capture_stop").catch(() => undefined);
  }

  // The native events replace the page's pointer events only while captured in "state2".
  get usesNativeEvents(): boolean {
    return this.captured?.mode === "state2";
  }
}
