// The browser's context menu stays hidden unless the developer flag lets it through; the flag
// is read at each event so it applies without a restart.
import { flagOn, removeKey, StorageKeys, writeKey } from "./storage";

export function contextMenuBlocked(): boolean {
  return !flagOn(StorageKeys.contextMenuOff);
}

function blockContextMenu(e: Event): void {
  if (contextMenuBlocked()) e.preventDefault();
}

export function installContextMenuBlock(): () => void {
  window.addEventListener("contextmenu", blockContextMenu, true);
  return () => window.removeEventListener("contextmenu", blockContextMenu, true);
}

export function setContextMenuBlocked(blocked: boolean): void {
  if (blocked) removeKey(StorageKeys.contextMenuOff);
  else writeKey(StorageKeys.contextMenuOff, "1");
}
