import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { isRecord } from "../base/records";
import { nestingLimit } from "../profile/fileLimits";
import { readProfile } from "./playFlow";

const anyMember = fc.jsonValue({ maxDepth: 3 });
// Values around the shape of a profile: an object with or without a "scenes" list and a name of
// any kind, among any other JSON value.
const nearAProfile = fc.oneof(
  anyMember,
  fc
    .tuple(
      fc.dictionary(fc.string(), anyMember, { maxKeys: 4 }),
      fc.record(
        { name: fc.oneof(fc.string(), fc.constantFrom(" ", "\t\n"), anyMember), scenes: fc.oneof(fc.array(anyMember), anyMember) },
        { requiredKeys: [] },
      ),
    )
    .map(([members, own]) => ({ ...members, ...own })),
);

describe("reading a chosen profile file", () => {
  it("takes exactly a JSON object with a scenes list, as the text holds it, named when its name is a text that is not blank", () => {
    fc.assert(
      fc.property(nearAProfile, fc.constantFrom(undefined, 2), (value, indent) => {
        const text = JSON.stringify(value, null, indent);
        const parsed: unknown = JSON.parse(text);
        const reading = readProfile(text, "chosen.json");
        if (!isRecord(parsed) || !Array.isArray(parsed.scenes)) {
          expect(reading).toEqual({ reason: { kind: "notProfile" } });
          return;
        }
        const name = typeof parsed.name === "string" && parsed.name.trim() !== "" ? parsed.name : null;
        expect(reading).toEqual({ profile: { name, fileName: "chosen.json", document: parsed } });
      }),
    );
  });

  it("refuses text that is no JSON with the JSON reader's own message, or past the nesting bound with that, and never throws", () => {
    fc.assert(
      fc.property(
        fc.oneof(
          fc.string(),
          fc.string({ unit: "binary" }),
          fc.json().map((t) => t.slice(0, -1)),
        ),
        (text) => {
          let message: string | null = null;
          try {
            JSON.parse(text);
          } catch (error) {
            message = (error as Error).message;
          }
          const reading = readProfile(text, "chosen.json");
          const limit = nestingLimit(text);
          if (limit !== null) expect(reading).toEqual({ reason: { kind: "limit", limit } });
          else if (message !== null) expect(reading).toEqual({ reason: { kind: "text", text: message } });
        },
      ),
    );
  });
});
