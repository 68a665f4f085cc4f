// Where in a profile the engine's load refusal comes from. The engine's decoder answers one
// message without a place; the panel walks the payload it sent, in the decoder's order, to the
// first member whose value the load stage refuses, so the user is told which scene and key to fix.
// Mapping entries are never read at load, so a place never lies inside one.

export const kBadPayload = "engine_bad_payload: ";

export interface PayloadFault {
  scene: { number: number; name: string | null } | null; // 1-based, in the profile's "scenes"
  field: string | null; // the profile file's keys to the member, joined by "."; none for a whole scene
}

type Member = "string" | "number" | "boolean" | "list" | "scenes" | "settings" | "config";
type Shape = readonly (readonly [key: string, kind: Member, optional: boolean])[];

// Each load-stage record's members in their declared order, which is also the order of its array form.
const kSettings: Shape = [
  ["enableRandomOffset", "boolean", true],
  ["randomOffset", "number", true],
  ["targetPlatform", "string", true],
];
const kScene: Shape = [
  ["id", "string", false],
  ["name", "string", false],
  ["mappings", "list", false],
  ["enableRandomOffset", "boolean", true],
  ["randomOffset", "number", true],
];
const kConfig: Shape = [["scenes", "scenes", false]];
const kPayload: Shape = [
  ["config", "config", false],
  ["activeSceneId", "string", true],
  ["deviceWidth", "number", true],
  ["deviceHeight", "number", true],
  ["globalSettings", "settings", true],
];

interface Found {
  path: string[]; // payload keys; a number is a position in "scenes"
  value: unknown;
  scene: number | null;
}

const isRecord = (value: unknown) => value !== null && typeof value === "object";

// The members a record gives, in the order the decoder reads them: an object's by its keys'
// byte order, an array's by position.
function membersOf(value: object, shape: Shape): [string, Member, boolean, unknown][] {
  if (Array.isArray(value)) return value.slice(0, shape.length).map((element, index) => [...shape[index], element]);
  const object = value as Record<string, unknown>;
  return shape
    .filter(([key]) => Object.prototype.hasOwnProperty.call(object, key))
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([key, kind, optional]) => [key, kind, optional, object[key]]);
}

// An array with more elements than the record has members is itself the fault, once its
// members have been read.
function walkRecord(value: unknown, shape: Shape, path: string[], scene: number | null): Found | null {
  if (!isRecord(value)) return { path, value, scene };
  for (const [key, kind, optional, member] of membersOf(value as object, shape)) {
    const found = walkMember(member, kind, optional, [...path, key], scene);
    if (found) return found;
  }
  return Array.isArray(value) && value.length > shape.length ? { path, value, scene } : null;
}

function walkMember(value: unknown, kind: Member, optional: boolean, path: string[], scene: number | null): Found | null {
  if (value === null) return optional ? null : { path, value, scene };
  const here = { path, value, scene };
  switch (kind) {
    case "string":
    case "number":
    case "boolean":
      return typeof value === kind ? null : here;
    case "list":
      return Array.isArray(value) ? null : here;
    case "settings":
      return walkRecord(value, kSettings, path, scene);
    case "config":
      return walkRecord(value, kConfig, path, scene);
    case "scenes":
      if (!Array.isArray(value)) return here;
      for (const [index, element] of value.entries()) {
        const found = walkRecord(element, kScene, [...path, String(index)], index);
        if (found) return found;
      }
      return null;
  }
}

// The first words of the decoder's message for a value of this kind: the walk is trusted only
// where it reached the value the message describes.
function describedAs(value: unknown): string[] {
  if (value === null) return ["invalid type: null"];
  if (Array.isArray(value)) return ["invalid type: sequence", "invalid length "];
  switch (typeof value) {
    case "boolean":
      return ["invalid type: boolean"];
    case "number":
      return ["invalid type: integer", "invalid type: floating point"];
    case "string":
      return ["invalid type: string"];
    case "object":
      return ["invalid type: map"];
    default:
      return [];
  }
}

// The place of the fault the decoder's message describes, or null when the walk finds none there.
export function locatePayloadFault(payload: unknown, message: string): PayloadFault | null {
  const found = walkRecord(payload, kPayload, [], null);
  if (!found || !describedAs(found.value).some((start) => message.startsWith(start))) return null;
  // The payload's "config" is the profile file itself.
  const path = found.path[0] === "config" ? found.path.slice(1) : found.path;
  if (found.scene === null) return path.length ? { scene: null, field: path.join(".") } : null;
  const scenes = (payload as { config: { scenes: unknown[] } }).config.scenes;
  const entry = scenes[found.scene];
  const name = isRecord(entry) && !Array.isArray(entry) ? (entry as { name?: unknown }).name : undefined;
  const field = path.slice(2); // past "scenes" and the position
  return {
    scene: { number: found.scene + 1, name: typeof name === "string" && name !== "" ? name : null },
    field: field.length ? field.join(".") : null,
  };
}
