import { describe, expect, it } from "vitest";
import refusedPayloads from "../../../desktop/runtime_engine/profile/testdata/refused_payloads.json";
import { locatePayloadFault, type PayloadFault } from "./payloadFault";

interface Case {
  name: string;
  payload: unknown;
  message: string;
  place: PayloadFault | null;
}

const main = { id: "m", name: "Main", mappings: [] };
const scenes = (...list: unknown[]) => ({ config: { scenes: list } });

describe("the place of a load refusal", () => {
  // The payloads with the messages the engine's decoder refuses them with (its tests read the same file).
  it.each<Case>(refusedPayloads as Case[])("$name", ({ payload, message, place }) => {
    expect(locatePayloadFault(payload, message)).toEqual(place);
  });

  it.each<Case>([
    {
      name: "a tap's bad field never refuses a load, so no refusal is placed in a mapping",
      payload: scenes({ ...main, mappings: [{ mappingType: "Tap", shortcut: 5 }] }),
      message: "invalid type: integer `5`, expected a string",
      place: null,
    },
    { name: "a refusal that is no decoding fault", payload: scenes(main), message: "payload of 4194305 bytes is over the 4194304-byte limit", place: null },
    {
      name: "a message that describes another value than the walk found",
      payload: scenes({ name: 5 }),
      message: "invalid type: map, expected a sequence",
      place: null,
    },
  ])("$name", ({ payload, message, place }) => {
    expect(locatePayloadFault(payload, message)).toEqual(place);
  });
});
