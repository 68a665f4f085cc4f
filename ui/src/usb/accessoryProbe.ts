// The accessory probe and input test of one phone, and what they make of its readiness.
import { invoke } from "../ipc/bridge";

export interface AoaSupport {
  status: string;
  version: number | null;
  reason: string | null;
}

export interface HidTestResult {
  ok: boolean;
  totalSteps: number | null;
  maxStepMicros: number | null;
  code: string | null;
}

export const kProbeUnreachable: AoaSupport = { status: "cannot_open", version: null, reason: "unreachable" };
export const kTestUnreachable: HidTestResult = { ok: false, totalSteps: null, maxStepMicros: null, code: "hid_unreachable" };

export async function checkAoaSupport(platformId: string): Promise<AoaSupport> {
  try {
    return await invoke<AoaSupport>("check_aoa_support", { args: { platformId } });
  } catch {
    return kProbeUnreachable;
  }
}

export async function testHidKeyboard(platformId: string): Promise<HidTestResult> {
  try {
    return await invoke<HidTestResult>("test_hid_keyboard", { args: { platformId } });
  } catch {
    return kTestUnreachable;
  }
}

export type Readiness = "ready" | "verifyInput" | "noAccessory" | "needsDriver" | "pending";

export function readinessOf(state: string | undefined, test: HidTestResult | null, probe: AoaSupport | null): Readiness {
  if (state === "ready" || test?.ok) return "ready";
  if (!probe) return "pending";
  if (probe.status === "supported") return "verifyInput";
  if (probe.status === "not_supported") return "noAccessory";
  if (probe.status === "cannot_open" && probe.reason === "winusb_not_bound") return "needsDriver";
  return "pending";
}
