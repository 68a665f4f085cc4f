// The page's side of the window shell: the bridge object that the desktop program injects into
// every page before the app's script runs. Everything native goes through here.

export type EventTarget = { kind: "Any" } | { kind: "AnyLabel"; label: string } | { kind: "Window"; label: string } | { kind: "Webview"; label: string };

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface NativeBridge {
  metadata: { windowLabel: string; webviewLabel: string };
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void, target?: EventTarget | string): Promise<() => void>;
  once?(event: string, handler: (event: ShellEvent) => void, target?: EventTarget | string): Promise<() => void>;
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

// A window label as target means {kind "AnyLabel", label}; no target means any.
export async function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void, target?: EventTarget | string): Promise<() => void> {
  return bridge().listen(event, handler as (event: ShellEvent) => void, target);
}

export async function once<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void, target?: EventTarget | string): Promise<() => void> {
  // The handler may be called before `listen` resolves; it stops the listener once it can.
  const listener: { stop?: () => void; delivered: boolean } = { delivered: false };
  listener.stop = await listen<T>(
    event,
    (e) => {
      if (listener.delivered) return;
      listener.delivered = true;
      listener.stop?.();
      handler(e);
    },
    target,
  );
  return listener.stop;
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await bridge().emit(event, payload);
}

export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await bridge().emitTo(label, event, payload);
}

export async function showCurrentWindow(): Promise<void> {
  await invoke("plugin:window|show", { label: windowLabel() });
}
