// Version texts of the application, the cloud and the profile documents: one to three decimal
// numbers joined by dots; anything else cannot be compared.
export type Version = [number, number, number];

export function parseVersion(text: string | null | undefined): Version | null {
  if (typeof text !== "string") return null;
  const trimmed = text.trim();
  if (!/^\d+(\.\d+){0,2}$/.test(trimmed)) return null;
  const parts = trimmed.split(".").map((p) => Number.parseInt(p, 10));
  while (parts.length < 3) parts.push(0);
  return parts as Version;
}

// Negative, zero or positive as a is lower, equal or higher; null when either cannot be read.
export function compareVersionTexts(a: string | null | undefined, b: string | null | undefined): number | null {
  const left = parseVersion(a);
  const right = parseVersion(b);
  if (!left || !right) return null;
  for (let i = 0; i < 3; i++) {
    if (left[i] !== right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

export function isLower(a: string | null | undefined, b: string | null | undefined): boolean {
  const order = compareVersionTexts(a, b);
  return order !== null && order < 0;
}

const kBaseVersion = "0.10.1101";
const kIosVersion = "0.10.3000";
const kGuideVersion = "0.10.1101";

const kMappingVersions: Record<string, string> = Object.fromEntries([
  ...[
    "Tap",
    "Dpad",
    "Swipe",
    "SimpleSwipe",
    "FourWaySwipe",
    "ZoomIo",
    "Info",
    "DpadStick",
    "CameraPanStick",
    "FreeLookStick",
    "StickMouse",
    "Moba",
    "MobaStick",
    "MobaDpad",
    "MobaCancel",
    "RightButtonMove",
  ].map((type) => [type.toLowerCase(), kBaseVersion]),
  ["aiming", "0.10.3001"],
  ["freelook", "0.10.3001"],
  ["macro", "0.10.2800"],
  ["recoil", "0.10.2800"],
]);

export class UnknownMappingTypeError extends Error {
  constructor(value: unknown) {
    super(`Unknown mappingType: ${typeof value === "string" ? value : (JSON.stringify(value) ?? String(value))}`);
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function highest(a: string, b: string): string {
  return isLower(a, b) ? b : a;
}

// The lowest application version that can run the document; throws for a mapping type the
// application does not know, so that such a document is never sent.
export function minClientVersionOf(document: Record<string, unknown>): string {
  const settings = isObject(document.globalSettings) ? document.globalSettings : {};
  let version = settings.targetPlatform === "ios" ? kIosVersion : kBaseVersion;
  const scenes = Array.isArray(document.scenes) ? document.scenes : [];
  for (const scene of scenes) {
    if (!isObject(scene)) continue;
    if (Array.isArray(scene.guideImages) && scene.guideImages.length > 0) version = highest(version, kGuideVersion);
    const mappings = Array.isArray(scene.mappings) ? scene.mappings : [];
    for (const mapping of mappings) {
      if (!isObject(mapping)) continue;
      const type = mapping.mappingType;
      const needed = typeof type === "string" ? kMappingVersions[type.toLowerCase()] : undefined;
      if (needed === undefined) throw new UnknownMappingTypeError(type);
      version = highest(version, needed);
    }
  }
  return highest(version, kBaseVersion);
}

export function withMinClientVersion(document: Record<string, unknown>): Record<string, unknown> {
  return { ...document, minClientVersion: minClientVersionOf(document) };
}
