// Where a scene's mappings sit on the phone's surface, read the way the engine reads the
// profile: points in percent of the surface's width and height, radii in percent of its shorter
// side, entries the engine would leave out left out here too.
import { isRecord } from "../base/records";
import { kKinds, type Kind } from "../profile/profileModel";
import { borderStyle, glyphOf, kDoubledTypes, type BorderStyle, type Glyph } from "../guide";

export type Profile = Record<string, unknown>;
export type Scene = Record<string, unknown>;
export type MappingKind = Kind;

// The engine's screen size when the payload names none.
export const kDefaultDevice = { width: 1080, height: 1920 };

export type Orientation = "portrait" | "portraitInverted" | "landscapeRight" | "landscapeLeft";

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Marker {
  id: string; // the mapping's id, or its place in the list when it has none
  kind: MappingKind;
  centre: Point; // surface pixels
  diameter: number;
  // The pad's reach, or the aiming and free-look boundary when it bounds the contact.
  reach: number | null;
  // The pad's reach after its radius change, when it has one.
  changedReach: number | null;
  // The pad's diagonal directions, degrees from the horizontal.
  diagonalDegrees: number | null;
  // A fixed start and end of a swipe.
  swipe: { start: Point | null; end: Point | null } | null;
  // The points a macro's tap commands touch.
  taps: Point[];
  glyph: Glyph;
  border: BorderStyle;
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

// A point the engine decodes: an object with numbers (or nothing) under x and y, or the array form.
function percentPoint(value: unknown): Point | null {
  if (value === undefined) return { x: 0, y: 0 };
  const [x, y] = Array.isArray(value) ? [value[0], value[1]] : isRecord(value) ? [value.x, value.y] : [null, null];
  if ((x !== undefined && !finite(x)) || (y !== undefined && !finite(y))) return null;
  return { x: x ?? 0, y: y ?? 0 };
}

function numberOr(value: unknown, fallback: number): number | null {
  if (value === undefined) return fallback;
  return finite(value) ? value : null;
}

// The scene the engine activates: the one whose id is asked for, else the first.
export function activeScene(profile: Profile | null, sceneId?: string | null): Scene | null {
  const scenes = profile && Array.isArray(profile.scenes) ? profile.scenes.filter(isRecord) : [];
  return scenes.find((s) => sceneId != null && s.id === sceneId) ?? scenes[0] ?? null;
}

export function sceneName(scene: Scene | null): string {
  if (!scene) return "";
  if (typeof scene.name === "string" && scene.name !== "") return scene.name;
  return typeof scene.id === "string" ? scene.id : "";
}

// The base map a scene is drawn over: its default, else its first.
export function baseMapIdOf(scene: Scene | null): string | null {
  if (!scene) return null;
  if (typeof scene.defaultBaseMapId === "string" && scene.defaultBaseMapId !== "") return scene.defaultBaseMapId;
  const first = Array.isArray(scene.baseMapIds) ? scene.baseMapIds.find((id) => typeof id === "string" && id !== "") : undefined;
  return typeof first === "string" ? first : null;
}

// The surface's shape: the phone's screen turned so that its long side runs the way the engine's
// orientation says; unknown, the screen as the payload gives it.
export function surfaceShape(device: Partial<Size> | null, orientation: Orientation | null): Size {
  const width = finite(device?.width) && device.width > 0 ? device.width : kDefaultDevice.width;
  const height = finite(device?.height) && device.height > 0 ? device.height : kDefaultDevice.height;
  if (orientation === null) return { width, height };
  const long = Math.max(width, height);
  const short = Math.min(width, height);
  const landscape = orientation === "landscapeLeft" || orientation === "landscapeRight";
  return landscape ? { width: long, height: short } : { width: short, height: long };
}

// The largest size of the shape's aspect inside the box.
export function fitInside(shape: Size, box: Size): Size {
  if (!(box.width > 0) || !(box.height > 0)) return { width: 0, height: 0 };
  const scale = Math.min(box.width / shape.width, box.height / shape.height);
  return { width: shape.width * scale, height: shape.height * scale };
}

// A marker's drawn diameter: the guide pictures' size, scaled with the surface.
export function markerDiameter(kind: MappingKind, surface: Size): number {
  const g = Math.max(0.85, Math.min(surface.width, surface.height) / 360);
  return 30 * g * (kDoubledTypes.has(kind) ? 2 : 1);
}

function macroTaps(mapping: Record<string, unknown>): Point[] {
  const lists: unknown[] = [];
  const states = Array.isArray(mapping.states) && mapping.states.length > 0 ? mapping.states : [mapping];
  for (const state of states) {
    if (!isRecord(state)) continue;
    for (const key of ["keyDownCommands", "loopCommands", "keyUpCommands"]) {
      if (Array.isArray(state[key])) lists.push(...(state[key] as unknown[]));
    }
  }
  const taps: Point[] = [];
  for (const command of lists) {
    if (!isRecord(command) || command.commandType !== "TapCommand") continue;
    const at = percentPoint(command.position);
    if (at) taps.push(at);
  }
  return taps;
}

export function sceneMarkers(scene: Scene | null, surface: Size): Marker[] {
  const mappings = scene && Array.isArray(scene.mappings) ? scene.mappings : [];
  const toPixels = (p: Point): Point => ({ x: (p.x / 100) * surface.width, y: (p.y / 100) * surface.height });
  const shorter = Math.min(surface.width, surface.height);
  const markers: Marker[] = [];
  mappings.forEach((entry, index) => {
    if (!isRecord(entry) || typeof entry.mappingType !== "string") return;
    const kind = kKinds.find((k) => k === entry.mappingType);
    if (!kind) return;
    // A macro's own position is only the editor's; the engine never fails a macro.
    const position = percentPoint(entry.position) ?? (kind === "Macro" ? { x: 0, y: 0 } : null);
    if (!position) return;
    const marker: Marker = {
      id: typeof entry.id === "string" && entry.id !== "" ? entry.id : `#${index}`,
      kind,
      centre: toPixels(position),
      diameter: markerDiameter(kind, surface),
      reach: null,
      changedReach: null,
      diagonalDegrees: null,
      swipe: null,
      taps: [],
      glyph: glyphOf(entry),
      border: borderStyle(entry),
    };
    if (kind === "Dpad") {
      const radius = numberOr(entry.radius, 0);
      const angle = numberOr(entry.angle, 0);
      const offset = numberOr(entry.radiusOffsetValue, 0);
      if (radius === null || angle === null || offset === null) return;
      marker.reach = (radius / 100) * shorter;
      marker.diagonalDegrees = angle;
      if (entry.enableRadiusChange === true) marker.changedReach = (Math.max(0, radius + offset) / 100) * shorter;
    } else if (kind === "Aiming" || kind === "FreeLook") {
      const radius = numberOr(entry.radius, 0);
      if (radius === null) return;
      if (entry.hasBoundary === true) marker.reach = (radius / 100) * shorter;
    } else if (kind === "SimpleSwipe") {
      const start = percentPoint(entry.start);
      const end = percentPoint(entry.end);
      if (!start || !end) return;
      const direction = typeof entry.direction === "string" ? entry.direction : "FixedToFixed";
      marker.swipe = {
        start: direction === "FixedToFixed" || direction === "FixedToMouse" ? toPixels(start) : null,
        end: direction === "FixedToFixed" || direction === "MouseToFixed" ? toPixels(end) : null,
      };
    } else if (kind === "Macro") {
      marker.taps = macroTaps(entry).map(toPixels);
    }
    markers.push(marker);
  });
  return markers;
}
