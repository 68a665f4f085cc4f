// Accent colours and the font scale. The scale is the web view's own zoom, so the whole
// interface grows, not only the text.
import { invoke, windowLabel } from "../ipc/bridge";
import { readKey, StorageKeys, writeKey } from "./storage";

export const Accents = {
  green: { main: "#10B981", deep: "#047857" },
  cyan: { main: "#06B6D4", deep: "#0E7490" },
  amber: { main: "#F59E0B", deep: "#B45309" },
  magenta: { main: "#EC4899", deep: "#A21CAF" },
} as const;

export type AccentName = keyof typeof Accents;
export const AccentNames = Object.keys(Accents) as AccentName[];

export function accentName(value: string | null | undefined): AccentName {
  return value && Object.hasOwn(Accents, value) ? (value as AccentName) : "green";
}

export function readAccent(): AccentName {
  return accentName(readKey(StorageKeys.accent));
}

export function applyAccent(name: string): void {
  const accent = Accents[accentName(name)];
  const root = document.documentElement.style;
  root.setProperty("--accent", accent.main);
  root.setProperty("--accent-deep", accent.deep);
  root.setProperty("--accent-tint", `color-mix(in oklch, ${accent.main}, transparent 86%)`);
}

export const ZoomSteps = [0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5] as const;
export const kDefaultFontScale = 2;

export function readFontScale(): number {
  const raw = readKey(StorageKeys.fontScale);
  if (raw === null || !/^\d+$/.test(raw.trim())) return kDefaultFontScale;
  const index = Number.parseInt(raw.trim(), 10);
  return index < ZoomSteps.length ? index : kDefaultFontScale;
}

export function clampFontScale(index: number): number {
  if (!Number.isFinite(index)) return kDefaultFontScale;
  return Math.min(ZoomSteps.length - 1, Math.max(0, Math.round(index)));
}

export function applyFontScale(index: number): void {
  const clamped = clampFontScale(index);
  invoke("plugin:webview|set_webview_zoom", { label: windowLabel(), value: ZoomSteps[clamped] }).catch(() => {});
  writeKey(StorageKeys.fontScale, String(clamped));
}
