// The two raw-input options of the native capture. The native side keeps them only while the
// program runs, so every window's start sends the stored choice again; a switch stores the new
// choice and sends it at once. The answers carry nothing, and a refusal changes nothing stored.
import { flagOn, readKey, setFlag, StorageKeys } from "./storage";

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

const ignore = () => {};

export function acceptsCoalescing(): boolean {
  return flagOn(StorageKeys.rawInputAcceptCoalesce);
}

// On unless switched off: the flag stores the "off".
export function captureOverlayOn(): boolean {
  return readKey(StorageKeys.rawInputOverlayOff) !== "1";
}

export function setAcceptCoalescing(accept: boolean, invoke: Invoke): void {
  setFlag(StorageKeys.rawInputAcceptCoalesce, accept);
  invoke("runtime_set_raw_input_coalesce", { accept }).catch(ignore);
}

export function setCaptureOverlay(enabled: boolean, invoke: Invoke): void {
  setFlag(StorageKeys.rawInputOverlayOff, !enabled);
  invoke("runtime_set_raw_input_overlay", { enabled }).catch(ignore);
}

export function applyRawInputOptions(invoke: Invoke): void {
  invoke("runtime_set_raw_input_coalesce", { accept: acceptsCoalescing() }).catch(ignore);
  invoke("runtime_set_raw_input_overlay", { enabled: captureOverlayOn() }).catch(ignore);
}
