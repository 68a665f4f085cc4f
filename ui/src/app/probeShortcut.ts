// Ctrl+Alt+F9 opens the input-probe window, in the main window only and only when the probe
// flag was on when the script started.
import { invoke } from "../ipc/bridge";
import { flagOn, StorageKeys } from "../base/storage";

export function installProbeShortcut(label: string): (() => void) | undefined {
  if (label === "mapping" || label === "native-probe" || !flagOn(StorageKeys.probe)) return undefined;
  const onKey = (e: KeyboardEvent) => {
    if (e.ctrlKey && e.altKey && e.code === "F9") {
      invoke("native_probe_window_open").catch(() => {});
    }
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}
