// The mapping window's finger-trail overlay mode. Windows learn of a change through the
// storage event; the window that made it through its own window event.
import { readKey, removeKey, StorageKeys, writeKey } from "./storage";

export type TrailMode = "off" | "simple" | "fancy";
export const TrailModes: TrailMode[] = ["off", "simple", "fancy"];
export const kTrailModeEvent = "vt:finger-trail-mode";

function trailMode(value: string | null): TrailMode {
  return value === "off" || value === "simple" ? value : "fancy";
}

export function readTrailMode(): TrailMode {
  return trailMode(readKey(StorageKeys.fingerTrailMode));
}

export function setTrailMode(mode: TrailMode): void {
  if (mode === "fancy") removeKey(StorageKeys.fingerTrailMode);
  else writeKey(StorageKeys.fingerTrailMode, mode);
  window.dispatchEvent(new CustomEvent<TrailMode>(kTrailModeEvent, { detail: mode }));
}

export function onTrailModeChange(handler: (mode: TrailMode) => void): () => void {
  const local = (e: Event) => handler(trailMode((e as CustomEvent<string>).detail));
  const other = (e: StorageEvent) => {
    if (e.key === StorageKeys.fingerTrailMode) handler(trailMode(e.newValue));
  };
  window.addEventListener(kTrailModeEvent, local);
  window.addEventListener("storage", other);
  return () => {
    window.removeEventListener(kTrailModeEvent, local);
    window.removeEventListener("storage", other);
  };
}
