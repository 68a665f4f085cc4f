// The display gate: what the calibration step shows about the phone's display-state document, and
// whether the touch geometry can be trusted. Its verdict words are the desktop model's.
import { isRecord } from "../base/records";

export type GateVerdict = "ready" | "topology_ambiguous" | "display_params_untrusted";
export type GateTopology = "internal" | "ruzadi" | "dex" | "unknown";

export interface Size {
  w: number;
  h: number;
}

export interface DisplayGate {
  verdict: GateVerdict;
  topology: GateTopology;
  logical: Size | null;
  orientation: "portrait" | "landscape" | "unknown";
  external: Size | null;
  letterboxed: boolean | null;
}

const number = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const positive = (...values: number[]) => values.every((v) => Number.isFinite(v) && v > 0);
const integerId = (value: unknown): number | null => (typeof value === "number" && Number.isInteger(value) ? value : null);

function externalDisplay(doc: Record<string, unknown>): Record<string, unknown> | null {
  const list = doc.externalDisplays;
  if (!Array.isArray(list) || list.length === 0) return null;
  const target = integerId(doc.targetDisplayId) ?? -1;
  const match = list.find((d) => isRecord(d) && Object.keys(d).length > 0 && integerId(d.displayId) === target);
  if (isRecord(match)) return match;
  return list.length === 1 && isRecord(list[0]) ? list[0] : null;
}

function orientationOf(doc: Record<string, unknown>, logical: Size | null): DisplayGate["orientation"] {
  const rotation = isRecord(doc.defaultDisplay) ? doc.defaultDisplay.rotation : undefined;
  if (logical !== null) return logical.w > logical.h ? "landscape" : "portrait";
  if (rotation === 0 || rotation === 180) return "portrait";
  if (rotation === 90 || rotation === 270) return "landscape";
  return "unknown";
}

// Two sizes differ in aspect when their width-to-height ratios differ by more than 1 %.
function letterboxed(outer: Size, inner: Size): boolean {
  const a = outer.w / outer.h;
  const b = inner.w / inner.h;
  return Math.abs(a - b) / b > 0.01;
}

export function displayGate(document: unknown): DisplayGate {
  const blank: DisplayGate = {
    verdict: "display_params_untrusted",
    topology: "unknown",
    logical: null,
    orientation: "unknown",
    external: null,
    letterboxed: null,
  };
  if (!isRecord(document) || Object.keys(document).length === 0 || !("defaultDisplay" in document)) return blank;
  const kind = typeof document.topologyKind === "string" ? document.topologyKind : "external_unknown";
  const trusted = document.effectiveSizeTrust === "trusted";
  const effective = { w: number(document.effectiveLogicalWidth), h: number(document.effectiveLogicalHeight) };
  const logical = positive(effective.w, effective.h) ? effective : null;
  const base = { ...blank, logical, orientation: orientationOf(document, logical) };

  if (kind === "internal" || kind === "internal_override") {
    const native = positive(number(document.nativeWidth), number(document.nativeHeight));
    return { ...base, topology: "internal", verdict: trusted && native ? "ready" : "display_params_untrusted" };
  }
  if (kind !== "ruzadi" && kind !== "ruzadi_override" && kind !== "desktop") {
    return { ...base, verdict: "topology_ambiguous" };
  }
  const topology: GateTopology = kind === "desktop" ? "dex" : "ruzadi";
  const display = externalDisplay(document);
  if (display === null) return { ...base, topology, verdict: "topology_ambiguous" };
  const physical = { w: number(display.physicalWidth), h: number(display.physicalHeight) };
  const screen = { w: number(display.logicalWidth), h: number(display.logicalHeight) };
  if (!positive(physical.w, physical.h, screen.w, screen.h)) return { ...base, topology, verdict: "display_params_untrusted" };
  const shown = { ...base, topology, external: screen };
  if (topology === "dex") return { ...shown, verdict: "ready", letterboxed: false };
  if (!trusted || logical === null) return { ...shown, verdict: "display_params_untrusted" };
  return { ...shown, verdict: "ready", letterboxed: letterboxed(screen, logical) };
}
