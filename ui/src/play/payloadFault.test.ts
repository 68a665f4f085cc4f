import { describe, expect, it } from "vitest";
import { locatePayloadFault, type PayloadFault } from "./payloadFault";

const scenes = (...list: unknown[]) => ({ config: { scenes: list } });
const main = { id: "m", name: "Main", mappings: [] };
const inScene = (number: number, name: string | null, field: string | null): PayloadFault => ({ scene: { number, name }, field });
const atField = (field: string): PayloadFault => ({ scene: null, field });

// The payloads and messages of the engine decoder's own refusals.
describe("the place of a load refusal", () => {
  it.each<{ name: string; payload: unknown; message: string; place: PayloadFault | null }>([
    { name: "a tap's bad field loads, so a refusal is never placed in a mapping", payload: scenes({ ...main, mappings: [{ mappingType: "Tap", shortcut: 5 }] }), message: "invalid type: integer `5`, expected a string", place: null },
    { name: "an active scene id given as a number", payload: { activeSceneId: 5 }, message: "invalid type: integer `5`, expected a string", place: atField("activeSceneId") },
    { name: "a target platform given as a number", payload: { config: { scenes: [] }, globalSettings: { targetPlatform: 1 } }, message: "invalid type: integer `1`, expected a string", place: atField("globalSettings.targetPlatform") },
    { name: "global settings that are no record", payload: { globalSettings: 3 }, message: "invalid type: integer `3`, expected struct EngineGlobalSettings", place: atField("globalSettings") },
    { name: "global settings as an over-long array", payload: { globalSettings: [null, null, null, 1] }, message: "invalid length 4, expected fewer elements in array", place: atField("globalSettings") },
    { name: "scenes that are no list", payload: { config: { scenes: {} } }, message: "invalid type: map, expected a sequence", place: atField("scenes") },
    { name: "a scene that is a number", payload: scenes(5), message: "invalid type: integer `5`, expected struct Scene", place: inScene(1, null, null) },
    { name: "a bad name in the second scene", payload: scenes(main, { id: "n", name: 5, mappings: [] }), message: "invalid type: integer `5`, expected a string", place: inScene(2, null, "name") },
    { name: "a scene's mappings that are no list", payload: scenes(main, { name: "Night", mappings: {} }), message: "invalid type: map, expected a sequence", place: inScene(2, "Night", "mappings") },
    { name: "a scene id of null", payload: scenes({ id: null, name: "Main" }), message: "invalid type: null, expected a string", place: inScene(1, "Main", "id") },
    { name: "of two bad scene members the one whose key sorts first", payload: scenes({ randomOffset: "9", name: "Main", id: true }), message: "invalid type: boolean `true`, expected a string", place: inScene(1, "Main", "id") },
    { name: "a scene as an over-long array", payload: scenes(main, ["a", "b", [], null, null, 1]), message: "invalid length 6, expected fewer elements in array", place: inScene(2, null, null) },
    { name: "a bad element of an over-long scene array before its length", payload: scenes(["a", 7, [], null, null, 1]), message: "invalid type: integer `7`, expected a string", place: inScene(1, null, "name") },
    { name: "of several top-level faults the one whose key sorts first", payload: { deviceHeight: "x", config: null, activeSceneId: 1 }, message: "invalid type: integer `1`, expected a string", place: atField("activeSceneId") },
    { name: "device sizes in byte order", payload: { deviceWidth: "w", deviceHeight: "h" }, message: 'invalid type: string "h", expected f64', place: atField("deviceHeight") },
    { name: "a payload that is no record", payload: null, message: "invalid type: null, expected struct EngineLoadPayload", place: null },
    { name: "a refusal that is no decoding fault", payload: scenes(main), message: "payload of 4194305 bytes is over the 4194304-byte limit", place: null },
    { name: "a message that describes another value than the walk found", payload: scenes({ name: 5 }), message: "invalid type: map, expected a sequence", place: null },
  ])("$name", ({ payload, message, place }) => {
    expect(locatePayloadFault(payload, message)).toEqual(place);
  });
});
