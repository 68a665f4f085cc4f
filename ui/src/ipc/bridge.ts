// The page's side of the window shell: the bridge object that the desktop program injects into
// every page before the app's script runs. Everything native goes through here.

export type EventTarget =
  | { kind: "Any" }
  | { kind: "AnyLabel"; label: string }
  | { kind: "Window"; label: string }
  | { kind: "Webview"; label: string };

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface NativeBridge {
  metadata: { windowLabel: string; webviewLabel: string };
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void, target?: EventTarget): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __VOKTA_IPC__?: NativeBridge;
  }
}

export class BridgeMissingError extends Error {
  constructor() {
    super("bridge_missing: the page is not running inside the desktop program");
  }
}

let override: NativeBridge | undefined;

// Tests install their own bridge; the real one is whatever the shell injected.
export function setBridgeForTesting(bridge: NativeBridge | undefined): void {
  override = bridge;
}

function bridge(): NativeBridge {
  const found = override ?? (typeof window === "undefined" ? undefined : window.__VOKTA_IPC__);
  if (!found) {
    throw new BridgeMissingError();
  }
  return found;
}

export function windowLabel(): string {
  try {
    return bridge().metadata.windowLabel;
  } catch {
    return "main";
  }
}

// Resolves with the command's JSON result, rejects with its JSON error value.
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await bridge().invoke(command, args)) as T;
}

export async function listen<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  target?: EventTarget,
): Promise<() => void> {
  return bridge().listen(event, handler as (event: ShellEvent) => void, target);
}

export async function showCurrentWindow(): Promise<void> {
  await invoke("plugin:window|show", { label: windowLabel() });
}
