// Guide images of a scene: their records, the content hash that tells a stale guide, the marker
// styles and captions drawn on them, and the rules that keep a scene's guide list consistent.
import { isRecord } from "../base/records";
import { kMouseButtons, keyCaption } from "./keyNames";

export interface GuideRecord {
  id: string;
  sourceBaseMapId: string;
  generatedFromBaseMapId: string;
  guideAssetId: string;
  width: number;
  height: number;
  generatedAt: string;
  contentHash: string;
}

export type Scene = Record<string, unknown>;
export type Mapping = Record<string, unknown>;
export type GuideStatus = "latest" | "stale" | "reference";
export type BorderStyle = "interval" | "single" | "long" | "solid";

export const kMaxEdge = 1024;
export const kDrawScale = 2;
export const kSizeBudget = 800 * 1024;
export const kWebpQualities = [0.92, 0.88, 0.84, 0.8];
export const kDoubledTypes = new Set(["Dpad", "DpadStick", "MobaDpad", "MobaStick", "RightButtonMove", "FourWaySwipe", "ZoomIo", "CameraPanStick"]);

export function guidesOf(scene: Scene): GuideRecord[] {
  return Array.isArray(scene.guideImages) ? (scene.guideImages.filter(isRecord) as unknown as GuideRecord[]) : [];
}

export function mappingsOf(scene: Scene): Mapping[] {
  return Array.isArray(scene.mappings) ? scene.mappings.filter(isRecord) : [];
}

export function baseMapIdsOf(scene: Scene): string[] {
  return Array.isArray(scene.baseMapIds) ? scene.baseMapIds.filter((id): id is string => typeof id === "string") : [];
}

export function outputSize(width: number, height: number): { width: number; height: number } {
  const w = Math.max(1, width);
  const h = Math.max(1, height);
  const scale = Math.max(w, h) > kMaxEdge ? kMaxEdge / Math.max(w, h) : 1;
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)) };
}

interface Shortcut {
  keyName: string;
  modifier: string;
  isSimultaneous: boolean;
  triggerType: string;
}

function shortcutOf(value: unknown): Shortcut | null {
  if (!isRecord(value) || typeof value.keyName !== "string" || value.keyName === "") return null;
  return {
    keyName: value.keyName,
    modifier: typeof value.modifier === "string" ? value.modifier : "",
    isSimultaneous: value.isSimultaneous === true,
    triggerType: typeof value.triggerType === "string" ? value.triggerType : "Sync",
  };
}

// The main binding and the registration list, each key once: the front end fills the list from
// `shortcut`, so a tap names its one key in both.
function shortcutsOf(mapping: Mapping): Shortcut[] {
  const list = Array.isArray(mapping.shortcuts) ? mapping.shortcuts.map(shortcutOf) : [];
  const single = shortcutOf(mapping.shortcut);
  const all = [...(single ? [single] : []), ...list.filter((s): s is Shortcut => s !== null)];
  const same = (a: Shortcut, b: Shortcut) => a.keyName === b.keyName && a.modifier === b.modifier && a.isSimultaneous === b.isSimultaneous;
  return all.filter((s, i) => all.findIndex((o) => same(o, s)) === i);
}

function triggerBorder(shortcut: Shortcut | null): BorderStyle {
  if (shortcut?.triggerType === "Short") return "single";
  if (shortcut?.triggerType === "Long") return "long";
  return "solid";
}

export function borderStyle(mapping: Mapping): BorderStyle {
  const type = mapping.mappingType;
  if (type === "Tap") {
    const mode = mapping.mode;
    if (mode === "Interval") return "interval";
    if (mode === "Single" || mode === "SingleOnDown") return "single";
    if (mode === "Long") return "long";
    return "solid";
  }
  if (type === "Dpad") return triggerBorder(shortcutOf(mapping.up));
  return triggerBorder(shortcutOf(mapping.shortcut));
}

export function shortcutText(shortcut: Shortcut): string {
  const key = keyCaption(shortcut.keyName);
  if (!shortcut.modifier) return key;
  const modifier = keyCaption(shortcut.modifier);
  return shortcut.isSimultaneous ? `${key}&${modifier}` : `${modifier}+${key}`;
}

// What a marker shows: a caption, the mapping type's own label, or a mouse button's pictogram.
export type Glyph = { kind: "text"; text: string } | { kind: "typeLabel" } | { kind: "mouse"; button: string };

export function glyphOf(mapping: Mapping): Glyph {
  const type = mapping.mappingType;
  if (type === "Dpad") {
    const keys = [mapping.up, mapping.left, mapping.down, mapping.right].map(shortcutOf);
    if (keys.some((k) => k === null)) return { kind: "typeLabel" };
    let text = keys.map((k) => shortcutText(k as Shortcut)).join("");
    if (text.length > 9) return { kind: "typeLabel" };
    if (mapping.enableRadiusChange === true) {
      const radiusKey = shortcutOf(mapping.changeRadiusShortcut);
      if (!radiusKey) return { kind: "typeLabel" };
      text += `\n+${shortcutText(radiusKey)}`;
    }
    return { kind: "text", text };
  }
  if (type === "Macro" || type === "Recoil") {
    const shortcut = shortcutOf(mapping.shortcut);
    return { kind: "text", text: shortcut ? shortcutText(shortcut) : "?" };
  }
  const shortcuts = shortcutsOf(mapping);
  if (shortcuts.length === 0) return { kind: "text", text: "?" };
  if (shortcuts.length > 1) return { kind: "typeLabel" };
  const only = shortcuts[0];
  if (!only.modifier && (kMouseButtons as readonly string[]).includes(only.keyName)) return { kind: "mouse", button: only.keyName };
  return { kind: "text", text: shortcutText(only) };
}

// The hash's caption: the mapping type's own name where the marker shows its display label.
export function glyphHashText(mapping: Mapping): string {
  const glyph = glyphOf(mapping);
  if (glyph.kind === "text") return glyph.text;
  if (glyph.kind === "mouse") return shortcutText(shortcutsOf(mapping)[0]);
  return String(mapping.mappingType ?? "");
}

function number(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function round3(value: unknown): number {
  const n = number(value) ?? 0;
  return Math.round(n * 1000) / 1000;
}

export function hashInput(baseMapId: string, width: number, height: number, mappings: Mapping[]): string {
  return JSON.stringify({
    base: baseMapId,
    bw: width,
    bh: height,
    mappings: mappings.map((m) => {
      const position = isRecord(m.position) ? m.position : {};
      return {
        type: m.mappingType,
        x: round3(position.x),
        y: round3(position.y),
        desc: typeof m.description === "string" ? m.description : "",
        border: borderStyle(m),
        glyph: glyphHashText(m),
        radius: number(m.radius),
        angle: number(m.angle),
        radiusOffset: m.enableRadiusChange === true ? number(m.radiusOffsetValue) : null,
      };
    }),
  });
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

export function contentHash(baseMapId: string, width: number, height: number, mappings: Mapping[]): Promise<string> {
  return sha256Hex(hashInput(baseMapId, width, height, mappings));
}

export async function guideStatus(
  guide: GuideRecord,
  scene: Scene,
  baseMapSize: (id: string) => { width: number; height: number } | undefined,
): Promise<GuideStatus> {
  if (guide.sourceBaseMapId !== guide.generatedFromBaseMapId) return "reference";
  const base = baseMapSize(guide.generatedFromBaseMapId);
  if (!base) return "latest";
  const now = await contentHash(guide.generatedFromBaseMapId, base.width, base.height, mappingsOf(scene));
  return now === guide.contentHash ? "latest" : "stale";
}

export function withGuide(scene: Scene, guide: GuideRecord): Scene {
  return { ...scene, guideImages: [...guidesOf(scene).filter((g) => g.sourceBaseMapId !== guide.sourceBaseMapId), guide] };
}

// The base-map manager's swap: the new base map takes the old one's place and its guide, which
// then only refers to the other picture.
export function swapBaseMap(scene: Scene, oldId: string, newId: string): Scene {
  const ids = baseMapIdsOf(scene);
  const replaced = ids.includes(oldId) ? ids.map((id) => (id === oldId ? newId : id)) : [...ids, newId];
  return {
    ...scene,
    baseMapIds: [...new Set(replaced)],
    defaultBaseMapId: scene.defaultBaseMapId === oldId ? newId : scene.defaultBaseMapId,
    ...(Array.isArray(scene.guideImages)
      ? { guideImages: guidesOf(scene).map((g) => (g.sourceBaseMapId === oldId ? { ...g, sourceBaseMapId: newId } : g)) }
      : {}),
  };
}

// Before a save: guides of base maps the scene no longer lists go.
export function withoutStaleGuides(document: Record<string, unknown>): Record<string, unknown> {
  if (!Array.isArray(document.scenes)) return document;
  return {
    ...document,
    scenes: document.scenes.map((scene) => {
      if (!isRecord(scene) || !Array.isArray(scene.guideImages)) return scene;
      const ids = baseMapIdsOf(scene);
      return { ...scene, guideImages: guidesOf(scene).filter((g) => ids.includes(g.sourceBaseMapId)) };
    }),
  };
}

export function shownGuide(scene: Scene): GuideRecord | null {
  const guides = guidesOf(scene);
  return guides.find((g) => g.sourceBaseMapId === scene.defaultBaseMapId) ?? guides[0] ?? null;
}

export type SkipReason = "noBase" | "noKey";

export function skipReason(scene: Scene): SkipReason | null {
  if (baseMapIdsOf(scene).length === 0) return "noBase";
  if (mappingsOf(scene).length === 0) return "noKey";
  return null;
}

export interface GuideTask {
  key: string;
  sceneId: string;
  baseMapId: string;
}

export function tasksFor(scenes: Scene[]): GuideTask[] {
  return scenes.flatMap((scene) =>
    skipReason(scene) ? [] : baseMapIdsOf(scene).map((baseMapId) => ({ key: `${scene.id}:${baseMapId}`, sceneId: String(scene.id), baseMapId })),
  );
}
