// Calls of the cloud commands: their record goes under "args" with the cloud form of the
// interface language at the moment of the call.
import { cloudLanguage, i18next } from "../i18n";
import { invoke } from "../ipc/bridge";

export interface ApiError {
  code: string;
  status: number | null;
  traceId: string | null;
  developerMessage: string;
  details?: unknown;
}

export function currentCloudLanguage(): "zh-CN" | "en-US" {
  return cloudLanguage(i18next.language ?? "en");
}

export function cloudCall<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(command, { args: { ...args, language: currentCloudLanguage() } });
}

// The code of a refused call: an ApiError's code, a text answer itself, "unknown" otherwise.
export function errorCodeOf(error: unknown): string {
  if (typeof error === "string" && error !== "") return error;
  if (error !== null && typeof error === "object") {
    const code = (error as Record<string, unknown>).code;
    if (typeof code === "string" && code !== "") return code;
  }
  if (error instanceof Error && error.message !== "") return error.message;
  return "unknown";
}

export function developerMessageOf(error: unknown): string | null {
  if (error !== null && typeof error === "object") {
    const message = (error as Record<string, unknown>).developerMessage;
    if (typeof message === "string" && message !== "") return message;
  }
  return null;
}

// A small observable value that React reads through useSyncExternalStore.
export class Store<S> {
  private readonly listeners = new Set<() => void>();
  constructor(protected state: S) {}

  readonly getState = (): S => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected update(change: Partial<S>): void {
    this.state = { ...this.state, ...change };
    for (const listener of [...this.listeners]) listener();
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}
