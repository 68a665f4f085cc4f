// The problems of a profile document that the engine would trip over, each with the field it
// names and the text the engine's profile decoding gives for it; the editor saves nothing while
// any is listed.
import { isRecord } from "../base/records";
import { kCommandFields, kEnums, kFields, kKinds, scenesOf, type Doc, type Field, type FieldKind } from "./profileModel";

export interface Problem {
  sceneId: string | null;
  mapping: number | null; // index among the scene's mappings
  field: string;
  text: string;
}

const kDouble = "f64";
const kInteger = "i32";

function escaped(text: string): string {
  // eslint-disable-next-line no-control-regex -- the control characters are what JSON escapes
  return text.replace(/[\\"\u0000-\u001f]/g, (c) => {
    if (c === "\\" || c === '"') return `\\${c}`;
    const named: Record<string, string> = { "\n": "\\n", "\r": "\\r", "\t": "\\t" };
    return named[c] ?? `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`;
  });
}

// How the decoder describes a value it found.
export function describe(value: unknown): string {
  if (value === null || value === undefined) return "null";
  if (typeof value === "boolean") return `boolean \`${value}\``;
  if (typeof value === "number") return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
  if (typeof value === "string") return `string "${escaped(value)}"`;
  if (Array.isArray(value)) return "sequence";
  return "map";
}

const invalidType = (value: unknown, expected: string) => `invalid type: ${describe(value)}, expected ${expected}`;

function enumProblem(value: unknown, spellings: readonly string[]): string | null {
  const known = (word: string) =>
    spellings.includes(word) ? null : `unknown variant \`${word}\`, expected one of ${spellings.map((s) => `\`${s}\``).join(", ")}`;
  if (typeof value === "string") return known(value);
  if (isRecord(value)) {
    const keys = Object.keys(value);
    if (keys.length !== 1) return invalidType(value, "string or map");
    if (value[keys[0]] !== null) return invalidType(value[keys[0]], "unit variant");
    return known(keys[0]);
  }
  return invalidType(value, "string or map");
}

type Found = { field: string; text: string };

function recordProblem(value: unknown, name: string, members: Array<[string, FieldKind]>, at: string): Found | null {
  if (!isRecord(value)) {
    if (Array.isArray(value)) return null;
    return { field: at, text: invalidType(value, `struct ${name}`) };
  }
  // the decoder reads members in ascending byte order of their keys
  for (const [key, kind] of [...members].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) {
    if (!(key in value)) continue;
    const found = valueProblem(value[key], kind, `${at}.${key}`);
    if (found) return found;
  }
  return null;
}

const kShortcutMembers: Array<[string, FieldKind]> = [
  ["keyName", { kind: "text" }],
  ["modifier", { kind: "text" }],
  ["isSimultaneous", { kind: "flag" }],
  ["triggerType", { kind: "enum", name: "TriggerType" }],
];
const kPositionMembers: Array<[string, FieldKind]> = [
  ["x", { kind: "number" }],
  ["y", { kind: "number" }],
];

function integerProblem(value: unknown): string | null {
  if (typeof value !== "number" || !Number.isInteger(value)) return invalidType(value, kInteger);
  if (value < -2147483648 || value > 2147483647) return `invalid value: ${describe(value)}, expected ${kInteger}`;
  return null;
}

export function valueProblem(value: unknown, type: FieldKind, at: string): Found | null {
  const plain = (text: string | null) => (text ? { field: at, text } : null);
  switch (type.kind) {
    case "text":
      return plain(typeof value === "string" ? null : invalidType(value, "a string"));
    case "number":
      return plain(typeof value === "number" && Number.isFinite(value) ? null : invalidType(value, kDouble));
    case "integer":
      return plain(integerProblem(value));
    case "flag":
      return plain(typeof value === "boolean" ? null : invalidType(value, "a boolean"));
    case "enum":
      return plain(enumProblem(value, kEnums[type.name]));
    case "shortcut":
      return recordProblem(value, "Shortcut", kShortcutMembers, at);
    case "optionalShortcut":
      return value === null ? null : recordProblem(value, "Shortcut", kShortcutMembers, at);
    case "position":
      return recordProblem(value, "Position", kPositionMembers, at);
    case "integerList": {
      if (!Array.isArray(value)) return plain(invalidType(value, "a sequence"));
      for (let i = 0; i < value.length; i++) {
        const text = integerProblem(value[i]);
        if (text) return { field: `${at}[${i}]`, text };
      }
      return null;
    }
  }
}

function fieldsProblem(object: Record<string, unknown>, fields: Field[], prefix = ""): Found | null {
  const members: Array<[string, FieldKind]> = fields.map((f) => [f.key, f.type]);
  const found = recordProblem(object, "", members, "");
  return found ? { field: `${prefix}${found.field.replace(/^\./, "")}`, text: found.text } : null;
}

// A tap, pad, swipe, aiming, free look or recoil mapping with a wrong member is left out by the
// engine; a macro is never left out, but its reset key is needed once a state loops after release
// and a command the engine cannot read is skipped.
function mappingProblems(mapping: Record<string, unknown>): Found[] {
  const kind = mapping.mappingType;
  if (typeof kind !== "string" || !(kKinds as readonly string[]).includes(kind)) return [];
  const common: Field[] = [
    { key: "id", type: { kind: "text" }, fallback: "" },
    { key: "position", type: { kind: "position" }, fallback: null },
  ];
  if (kind !== "Macro") {
    const found = fieldsProblem(mapping, [...common, ...kFields[kind as keyof typeof kFields]]);
    return found ? [found] : [];
  }
  const problems: Found[] = [];
  const own = fieldsProblem(mapping, kFields.Macro);
  if (own) problems.push(own);
  const states = Array.isArray(mapping.states) ? mapping.states : [];
  states.forEach((state, s) => {
    if (!isRecord(state)) return;
    const loop = fieldsProblem(
      state,
      [
        { key: "loopType", type: { kind: "enum", name: "MacroLoopType" }, fallback: "Hold" },
        { key: "loopInterval", type: { kind: "number" }, fallback: 0 },
      ],
      `states[${s}].`,
    );
    if (loop) problems.push(loop);
    for (const list of ["keyDownCommands", "loopCommands", "keyUpCommands"]) {
      const commands = Array.isArray(state[list]) ? (state[list] as unknown[]) : [];
      commands.forEach((command, c) => {
        if (!isRecord(command)) return;
        const fields = kCommandFields[String(command.commandType)] ?? [];
        const found = fieldsProblem(command, fields, `states[${s}].${list}[${c}].`);
        if (found) problems.push(found);
      });
    }
    const loops = Array.isArray(state.loopCommands) && state.loopCommands.length > 0;
    const reset = isRecord(mapping.resetShortcut) && typeof mapping.resetShortcut.keyName === "string" && mapping.resetShortcut.keyName !== "";
    if (state.loopType === "Release" && loops && !reset)
      problems.push({ field: "resetShortcut", text: "a reset key is needed while a state loops after release" });
  });
  return problems;
}

// Optional members: null means none.
function withoutNulls(record: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== null));
}

const kSceneFields: Field[] = [
  { key: "id", type: { kind: "text" }, fallback: "" },
  { key: "name", type: { kind: "text" }, fallback: "" },
  { key: "enableRandomOffset", type: { kind: "flag" }, fallback: null },
  { key: "randomOffset", type: { kind: "number" }, fallback: null },
];
const kGlobalFields: Field[] = [
  { key: "enableRandomOffset", type: { kind: "flag" }, fallback: null },
  { key: "randomOffset", type: { kind: "number" }, fallback: null },
  { key: "targetPlatform", type: { kind: "text" }, fallback: null },
];

export function validate(document: Doc): Problem[] {
  const problems: Problem[] = [];
  if (isRecord(document.globalSettings)) {
    const found = fieldsProblem(withoutNulls(document.globalSettings), kGlobalFields, "globalSettings.");
    if (found) problems.push({ sceneId: null, mapping: null, ...found });
  }
  if (!Array.isArray(document.scenes)) return [{ sceneId: null, mapping: null, field: "scenes", text: invalidType(document.scenes, "a sequence") }];
  scenesOf(document).forEach((scene) => {
    const sceneId = typeof scene.id === "string" ? scene.id : null;
    const own = fieldsProblem(withoutNulls(scene), kSceneFields);
    if (own) problems.push({ sceneId, mapping: null, ...own });
    if (!Array.isArray(scene.mappings)) {
      problems.push({ sceneId, mapping: null, field: "mappings", text: invalidType(scene.mappings, "a sequence") });
      return;
    }
    let index = 0;
    for (const mapping of scene.mappings) {
      if (!isRecord(mapping)) continue;
      for (const found of mappingProblems(mapping)) problems.push({ sceneId, mapping: index, ...found });
      index++;
    }
  });
  return problems;
}
