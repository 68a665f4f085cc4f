// The input-to-touch trace switch. The engine forgets the request when the program restarts, so
// the stored flag is sent again whenever a window starts and whenever its card is shown; the
// engine's answer carries nothing, and a refusal changes nothing stored.
import { flagOn, setFlag, StorageKeys } from "./storage";

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

const ignore = () => {};

export function reapplyIoTrace(invoke: Invoke): void {
  if (flagOn(StorageKeys.ioTraceLog)) invoke("runtime_engine_set_io_log", { enabled: true }).catch(ignore);
}

export function setIoTrace(on: boolean, invoke: Invoke): void {
  setFlag(StorageKeys.ioTraceLog, on);
  invoke("runtime_engine_set_io_log", { enabled: on }).catch(ignore);
}
