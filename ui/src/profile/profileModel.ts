// The profile document as the editor writes it: the mapping kinds the engine plays with their
// members and absent-key defaults, new scenes and documents, and the registration list
// (`shortcuts`) that the engine keys a mapping by, filled from the mapping's role bindings.
import { isRecord } from "../base/records";

// The phone a profile is made for.
export type Platform = "android" | "ios";

export type Doc = Record<string, unknown>;
export type SceneDoc = Record<string, unknown>;
export type MappingDoc = Record<string, unknown>;

export const kKinds = ["Tap", "Dpad", "SimpleSwipe", "Aiming", "FreeLook", "Recoil", "Macro"] as const;
export type Kind = (typeof kKinds)[number];

export const kEnums = {
  TapMode: ["Sync", "Interval", "SingleOnDown", "Single", "Long"],
  RecenterMode: ["Default", "Legacy", "Nonstop", "Stop"],
  SwipeDirection: ["FixedToFixed", "FixedToMouse", "MouseToFixed", "MouseOffset"],
  SwipeMode: ["Instant", "SwipeThenHold", "HoldThenSwipe"],
  TriggerType: ["Sync", "Short", "Long"],
  ShortcutAction: ["Down", "Up", "DownAndUp"],
  MacroAimingType: ["On", "Off"],
  MacroLoopType: ["Hold", "Release"],
} as const;
export type EnumName = keyof typeof kEnums;

export type FieldKind =
  | { kind: "text" }
  | { kind: "number" }
  | { kind: "integer" }
  | { kind: "flag" }
  | { kind: "enum"; name: EnumName }
  | { kind: "shortcut" }
  | { kind: "optionalShortcut" }
  | { kind: "position" }
  | { kind: "integerList" };

export interface Field {
  key: string;
  type: FieldKind;
  fallback: unknown; // the value an absent key takes
}

const text = (key: string): Field => ({ key, type: { kind: "text" }, fallback: "" });
const num = (key: string, fallback = 0): Field => ({ key, type: { kind: "number" }, fallback });
const int = (key: string, fallback = 0): Field => ({ key, type: { kind: "integer" }, fallback });
const flag = (key: string, fallback = false): Field => ({ key, type: { kind: "flag" }, fallback });
const choice = (key: string, name: EnumName, fallback: string = kEnums[name][0]): Field => ({ key, type: { kind: "enum", name }, fallback });
const binding = (key: string): Field => ({ key, type: { kind: "shortcut" }, fallback: emptyShortcut() });
const point = (key: string, x = 0, y = 0): Field => ({ key, type: { kind: "position" }, fallback: { x, y } });
const ints = (key: string, fallback: number[]): Field => ({ key, type: { kind: "integerList" }, fallback });

export interface Shortcut {
  keyName: string;
  modifier: string;
  isSimultaneous: boolean;
  triggerType: string;
}

export function emptyShortcut(): Shortcut {
  return { keyName: "", modifier: "", isSimultaneous: false, triggerType: "Sync" };
}

// The members of each kind in the decoder's order, after `id`, `shortcuts` and `position`
// (which every kind but the macro carries, and the editor writes for the macro too, to place it).
export const kFields: Record<Kind, Field[]> = {
  Tap: [binding("shortcut"), choice("mode", "TapMode"), num("interval"), num("duration"), flag("syncReleaseWhileLongPress")],
  Dpad: [
    num("angle"),
    num("radius"),
    num("minStepSize"),
    num("maxStepSize"),
    num("frequency"),
    binding("up"),
    binding("down"),
    binding("left"),
    binding("right"),
    num("releaseDelay"),
    flag("enableRadiusChange"),
    { key: "changeRadiusShortcut", type: { kind: "optionalShortcut" }, fallback: null },
    num("radiusOffsetValue"),
    flag("holdToChangeRadius"),
    flag("enableHumanLikeMovement"),
    num("randomOffset"),
    flag("enableJitter"),
    num("jitterAmplitude"),
    num("jitterPeriodMs"),
    num("arcAmplitudeMin", 1),
    num("arcAmplitudeMax", 3),
  ],
  SimpleSwipe: [
    binding("shortcut"),
    choice("direction", "SwipeDirection"),
    choice("mode", "SwipeMode"),
    point("start"),
    point("end"),
    point("offset"),
    num("duration"),
  ],
  Aiming: [
    binding("shortcut"),
    num("radius"),
    flag("hasBoundary"),
    point("sensitivity"),
    choice("recenterMode", "RecenterMode"),
    num("recenterDelay"),
    flag("autoRelease"),
    num("autoReleaseDelay"),
  ],
  FreeLook: [
    binding("shortcut"),
    num("radius"),
    flag("hasBoundary"),
    point("sensitivity"),
    choice("recenterMode", "RecenterMode"),
    num("recenterDelay"),
    num("enterDelay"),
    num("exitDelay"),
  ],
  Recoil: [
    binding("shortcut"),
    binding("fireShortcut"),
    ints("levels", [1]),
    ints("frequencies", [15]),
    int("frequency", 15),
    flag("enableShake", true),
    flag("overrideSensitivity"),
    point("sensitivity", 1, 1),
    flag("enableScrollChangeLevel", true),
  ],
  Macro: [binding("shortcut"), binding("resetShortcut")],
};

export const kCommonFields: Field[] = [text("id"), point("position"), text("description")];

// The macro's state and command members.
export const kStateFields: Field[] = [choice("loopType", "MacroLoopType"), num("loopInterval")];
export const kCommandTypes = [
  "TapCommand",
  "ShortcutCommand",
  "AimingModeCommand",
  "DelayCommand",
  "SwitchSceneCommand",
  "ResetCommand",
  "RecoilCommand",
] as const;
export const kCommandFields: Record<string, Field[]> = {
  TapCommand: [point("position"), num("duration")],
  ShortcutCommand: [binding("shortcut"), choice("action", "ShortcutAction", "DownAndUp")],
  AimingModeCommand: [choice("aimingType", "MacroAimingType"), point("position", 50, 50)],
  DelayCommand: [num("delay")],
  SwitchSceneCommand: [text("sceneName")],
  ResetCommand: [],
  RecoilCommand: [int("level")],
};
export const kCommandLists = ["keyDownCommands", "loopCommands", "keyUpCommands"] as const;

// Kinds whose marker has a radius the editor lets the user drag.
export const kRadiusKinds = new Set<string>(["Dpad", "Aiming", "FreeLook"]);

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

const clampPercent = (v: number) => Math.min(100, Math.max(0, v));

// Where a member's absent default would leave a new marker doing nothing (a pad with no reach that
// never advances, a swipe of no length, aiming that ignores the mouse), it starts at a working value;
// the step sizes start at the values the engine takes for 0.
const kStartValues: Partial<Record<Kind, (x: number, y: number) => MappingDoc>> = {
  Tap: () => ({ interval: 100, duration: 50 }),
  Dpad: () => ({ radius: 10, minStepSize: 10, maxStepSize: 40, frequency: 60 }),
  SimpleSwipe: (x, y) => ({ start: { x, y }, end: { x, y: clampPercent(y - 15) }, offset: { x: 0, y: -15 }, duration: 100 }),
  Aiming: () => ({ radius: 20, sensitivity: { x: 1, y: 1 } }),
  FreeLook: () => ({ radius: 20, sensitivity: { x: 1, y: 1 } }),
};

export function newMapping(kind: Kind, id: string, x: number, y: number): MappingDoc {
  const mapping: MappingDoc = { mappingType: kind, id, position: { x, y }, description: "" };
  for (const field of kFields[kind]) mapping[field.key] = clone(field.fallback);
  Object.assign(mapping, kStartValues[kind]?.(x, y));
  // With no states written the engine plays one Hold state with a 100 ms loop; the editor
  // writes that state out so that it can be edited.
  if (kind === "Macro") mapping.states = [newState(100)];
  return withShortcuts(mapping);
}

export function newState(loopInterval = 0): Record<string, unknown> {
  return { stateName: "", loopType: "Hold", loopInterval, keyDownCommands: [], loopCommands: [], keyUpCommands: [] };
}

export function newCommand(commandType: string): Record<string, unknown> {
  const command: Record<string, unknown> = { commandType };
  for (const field of kCommandFields[commandType] ?? []) command[field.key] = clone(field.fallback);
  return command;
}

export function newScene(id: string, name: string, baseMapIds: string[] = []): SceneDoc {
  return { id, name, mappings: [], baseMapIds, defaultBaseMapId: baseMapIds[0] ?? null };
}

// The global settings a profile made with the new-profile wizard starts with; the wizard sets the
// target platform.
export const kDefaultGlobalSettings = {
  keyboardDefaultMode: "mapping",
  keyboardToggleHotkey: "KEYCODE_F11",
  mouseDefaultMode: "mapping",
  mouseToggleHotkey: "KEYCODE_F12",
  cursorMode: "app",
  cursorSensitivity: 1,
  passthroughSensitivity: 1,
  mouseReportRateCap: 1000,
  screenOrientation: "landscapeRight",
  rotateHotkey: "KEYCODE_F10",
  enableRandomOffset: false,
  randomOffset: 0.5,
  targetPlatform: "android",
};

// What a new document starts from: a local profile's id and a blank first scene, or the
// wizard's channels, settings and base maps.
export interface NewDocument {
  name: string;
  scene: { id: string; name: string; baseMapIds?: string[] };
  profileId?: string;
  channels?: string[];
  globalSettings?: Record<string, unknown>;
}

export function newDocument(made: NewDocument): Doc {
  return {
    schemaVersion: "1.0",
    ...(made.profileId !== undefined ? { profileId: made.profileId } : {}),
    name: made.name,
    channels: made.channels ?? ["pad", "keyboard", "mouse"],
    globalSettings: made.globalSettings ?? { enableRandomOffset: false, randomOffset: 0.5, targetPlatform: "android" },
    scenes: [newScene(made.scene.id, made.scene.name, made.scene.baseMapIds)],
  };
}

export function isBound(value: unknown): value is Shortcut {
  return isRecord(value) && typeof value.keyName === "string" && value.keyName !== "";
}

// The role bindings in the order the engine registers them.
export function roleKeys(mapping: MappingDoc): string[] {
  switch (mapping.mappingType) {
    case "Recoil":
      return ["shortcut", "fireShortcut"];
    case "Macro":
      return ["shortcut", "resetShortcut"];
    case "Dpad":
      return ["up", "left", "down", "right", ...(mapping.enableRadiusChange === true ? ["changeRadiusShortcut"] : [])];
    default:
      return ["shortcut"];
  }
}

export function withShortcuts(mapping: MappingDoc): MappingDoc {
  const shortcuts = roleKeys(mapping)
    .map((key) => mapping[key])
    .filter(isBound)
    .map((s) => ({ ...s }));
  return { ...mapping, shortcuts };
}

export function scenesOf(document: unknown): SceneDoc[] {
  return isRecord(document) && Array.isArray(document.scenes) ? document.scenes.filter(isRecord) : [];
}

export function mappingsOf(scene: SceneDoc | undefined): MappingDoc[] {
  return scene && Array.isArray(scene.mappings) ? scene.mappings.filter(isRecord) : [];
}

export function positionOf(mapping: MappingDoc): { x: number; y: number } {
  const position = isRecord(mapping.position) ? mapping.position : {};
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return { x: n(position.x), y: n(position.y) };
}

export function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}
