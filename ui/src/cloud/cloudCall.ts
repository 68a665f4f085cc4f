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

export function developerMessageOf(error: unknown): string | null {
  if (error !== null && typeof error === "object") {
    const message = (error as Record<string, unknown>).developerMessage;
    if (typeof message === "string" && message !== "") return message;
  }
  return null;
}
