// The native calls of the driver screens, with the shapes the commands decode.
import { invoke } from "../ipc/bridge";
import { listFromEnvelope } from "./driverRules";
import type { HelperEnvelope, ListState, RecoveryPointEntry, TempDriverEntry } from "./driverTypes";

async function listCall<T>(command: string, kind: string, member: string): Promise<ListState<T>> {
  try {
    return listFromEnvelope<T>(await invoke<HelperEnvelope>(command), kind, member);
  } catch {
    return { kind: "error", code: "helper_unreachable" };
  }
}

export const listRecoveryPoints = () => listCall<RecoveryPointEntry>("driver_list_recovery_points", "recovery_points", "points");
export const listTempDrivers = () => listCall<TempDriverEntry>("driver_list_temp_drivers", "temp_drivers", "drivers");

export function restoreElevated(stateFile: string): Promise<HelperEnvelope> {
  return invoke<HelperEnvelope>("driver_helper_restore", { args: { stateFile, elevated: true } });
}
