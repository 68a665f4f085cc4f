import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { isRecord } from "../base/records";
import {
  kCommandFields,
  kCommandLists,
  kCommandTypes,
  kCommonFields,
  kFields,
  kKinds,
  kStateFields,
  mappingsOf,
  newDocument,
  newMapping,
  scenesOf,
  type Doc,
  type Kind,
} from "./profileModel";
import { validate } from "./validate";

// A document of any shape an imported file may hold: scenes, mappings, macro states and commands
// that are records with the members the engine reads or others, holding any values, among
// values that are no records.
const anyMember = fc.jsonValue({ maxDepth: 3 });
const memberName = (known: readonly string[]) => fc.oneof(fc.constantFrom(...known), fc.string());
const anyRecord = (known: readonly string[], fixed: Record<string, fc.Arbitrary<unknown>> = {}) =>
  fc.oneof(
    fc
      .tuple(fc.dictionary(memberName(known), anyMember, { maxKeys: 6 }), fc.record(fixed, { requiredKeys: [] }))
      .map(([members, own]) => ({ ...members, ...own })),
    anyMember,
  );
const kMappingMembers = [...new Set([...kCommonFields, ...Object.values(kFields).flat()].map((f) => f.key))];
const anyCommand = anyRecord(
  Object.values(kCommandFields)
    .flat()
    .map((f) => f.key),
  { commandType: fc.constantFrom<unknown>(...kCommandTypes, "Other", 5) },
);
const anyState = anyRecord(
  kStateFields.map((f) => f.key),
  Object.fromEntries(kCommandLists.map((list) => [list, fc.oneof(fc.array(anyCommand, { maxLength: 3 }), anyMember)])),
);
const anyMapping = anyRecord(kMappingMembers, {
  mappingType: fc.constantFrom<unknown>(...kKinds, "Other", 5),
  states: fc.oneof(fc.array(anyState, { maxLength: 3 }), anyMember),
});
const anyScene = fc.oneof(
  fc.record(
    { id: fc.oneof(fc.string(), anyMember), name: anyMember, mappings: fc.oneof(fc.array(anyMapping), anyMember), randomOffset: anyMember },
    { requiredKeys: [] },
  ),
  anyMember,
);
const anyDocument = fc.record(
  { scenes: fc.oneof(fc.array(anyScene), anyMember), globalSettings: fc.oneof(fc.dictionary(fc.string(), anyMember), anyMember) },
  { requiredKeys: [] },
) as fc.Arbitrary<Doc>;

// A document the editor makes: scenes of markers of every kind.
const editorDocument = fc.array(fc.array(fc.constantFrom(...kKinds), { maxLength: 4 }), { minLength: 1, maxLength: 3 }).map((scenes) => {
  const document = newDocument({ name: "P", scene: { id: "s0", name: "S0" } });
  document.scenes = scenes.map((kinds, s) => ({
    id: `s${s}`,
    name: `S${s}`,
    mappings: kinds.map((kind, m) => newMapping(kind, `m${m}`, 10 * m, 20)),
  }));
  return document;
});

// The members the engine reads of a mapping of the kind, whose values validation judges.
const judgedKeys = (kind: Kind) => [...(kind === "Macro" ? [] : kCommonFields.map((f) => f.key)), ...kFields[kind].map((f) => f.key)];

describe("profile validation", () => {
  it("judges any document without throwing or changing it, and points each problem at a scene and mapping it has", () => {
    fc.assert(
      fc.property(anyDocument, (document) => {
        const before = structuredClone(document);
        const problems = validate(document);
        expect(document).toEqual(before);
        const scenes = scenesOf(document);
        for (const problem of problems) {
          // a scene is named by its id; one without a text id goes by none, like the profile's settings
          const owners = scenes.filter((scene) => (typeof scene.id === "string" ? scene.id : null) === problem.sceneId);
          if (problem.mapping !== null) {
            expect(owners.some((scene) => problem.mapping! < mappingsOf(scene).length)).toBe(true);
          } else if (owners.length === 0) {
            expect(problem.sceneId === null && (problem.field === "scenes" || problem.field.startsWith("globalSettings."))).toBe(true);
          }
        }
      }),
    );
  });

  it("finds nothing in a document the editor made, and after one member is changed at most problems of that member", () => {
    fc.assert(
      fc.property(editorDocument, fc.nat(), fc.nat(), anyMember, (document, pick, keyPick, value) => {
        expect(validate(document)).toEqual([]);
        const places = scenesOf(document).flatMap((scene) => mappingsOf(scene).map((mapping, index) => ({ scene, mapping, index })));
        fc.pre(places.length > 0);
        const { scene, mapping, index } = places[pick % places.length];
        const keys = judgedKeys(mapping.mappingType as Kind);
        const key = keys[keyPick % keys.length];
        mapping[key] = value;
        for (const problem of validate(document)) {
          expect([problem.sceneId, problem.mapping]).toEqual([scene.id, index]);
          expect(problem.field === key || problem.field.startsWith(`${key}.`) || problem.field.startsWith(`${key}[`)).toBe(true);
        }
      }),
    );
  });

  it("names a faulty mapping by its place among the markers, whatever else stands in the list", () => {
    fc.assert(
      fc.property(fc.array(anyMember.filter((v) => !isRecord(v))), fc.nat(), (others, at) => {
        const bad = { mappingType: "Tap", interval: "5" };
        const mappings = [...others];
        mappings.splice(at % (others.length + 1), 0, bad);
        const problems = validate({ scenes: [{ id: "s", name: "S", mappings }] });
        expect(problems).toEqual([{ sceneId: "s", mapping: 0, field: "interval", text: 'invalid type: string "5", expected f64' }]);
      }),
    );
  });
});
