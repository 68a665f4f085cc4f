// Whether the Diagnostics view is offered; subscribers (the navigation bar) follow at once.
import { flagOn, setFlag, StorageKeys } from "./storage";

const subscribers = new Set<() => void>();
let unlocked: boolean | undefined;

export function isDiagnosticsUnlocked(): boolean {
  unlocked ??= flagOn(StorageKeys.diagnosticsUnlocked);
  return unlocked;
}

export function setDiagnosticsUnlocked(on: boolean): void {
  unlocked = on;
  setFlag(StorageKeys.diagnosticsUnlocked, on);
  for (const subscriber of [...subscribers]) subscriber();
}

export function subscribeDiagnosticsUnlocked(subscriber: () => void): () => void {
  subscribers.add(subscriber);
  return () => subscribers.delete(subscriber);
}

export function resetDiagnosticsUnlockForTesting(): void {
  unlocked = undefined;
  subscribers.clear();
}
