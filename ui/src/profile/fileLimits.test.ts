import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { kMaxProfileBytes, kMaxProfileNesting, nestingLimit, sizeLimit } from "./fileLimits";

// How many arrays and objects a JSON value nests, counted as the native reader counts them.
function depthOf(value: unknown): number {
  if (value === null || typeof value !== "object") return 0;
  const children = Array.isArray(value) ? value : Object.values(value);
  return 1 + children.reduce<number>((deepest, child) => Math.max(deepest, depthOf(child)), 0);
}

// Text that a scanner counting brackets would miscount if it looked inside strings.
const trickyText = fc.string({ unit: fc.constantFrom("[", "]", "{", "}", '"', "\\", "a", "\n") });

// A value nested one level short of the limit, at it or one past it: levels of arrays and objects
// around an array of bracket-laden text, with more such text beside each level.
const nearTheLimit = fc
  .tuple(
    fc.integer({ min: kMaxProfileNesting - 1, max: kMaxProfileNesting + 1 }),
    fc.array(fc.tuple(fc.boolean(), trickyText, trickyText), { minLength: kMaxProfileNesting, maxLength: kMaxProfileNesting }),
    trickyText,
  )
  .map(([depth, levels, innermost]) =>
    levels
      .slice(0, depth - 1)
      .reduce<unknown>((value, [asArray, key, beside]) => (asArray ? [beside, value] : { [key]: value, [`${key}'`]: beside }), [innermost]),
  );

describe("a profile file's bounds", () => {
  it("refuses exactly the text of a value nested deeper than the native reader takes, however it is laid out", () => {
    fc.assert(
      fc.property(fc.oneof(nearTheLimit, fc.jsonValue()), fc.constantFrom(undefined, 1, 2, "\t"), (value, indent) => {
        const text = JSON.stringify(value, null, indent);
        expect(nestingLimit(text)).toBe(depthOf(value) > kMaxProfileNesting ? "tooDeep" : null);
      }),
    );
  });

  it("stops counting at the first level past the limit, whatever follows", () => {
    fc.assert(
      fc.property(fc.string(), fc.string(), (before, after) => {
        const opening = `[${JSON.stringify(before)},`.repeat(kMaxProfileNesting + 1);
        expect(nestingLimit(opening + after)).toBe("tooDeep");
      }),
    );
  });

  it.each([
    [0, null],
    [kMaxProfileBytes, null],
    [kMaxProfileBytes + 1, "tooLarge"],
  ])("takes a file of %i bytes by its size: %s", (size, limit) => {
    expect(sizeLimit(size)).toBe(limit);
  });
});
