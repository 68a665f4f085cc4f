import { describe, expect, it, vi } from "vitest";
import type { BaseMap } from "../cloud";
import { generateGuide, type GuideDeps } from "./guideRun";
import {
  borderStyle,
  contentHash,
  glyphOf,
  guideStatus,
  hashInput,
  outputSize,
  shownGuide,
  swapBaseMap,
  withGuide,
  withoutStaleGuides,
  type GuideRecord,
  type Mapping,
} from "./guideRules";
import { encodeWithinBudget, GuideError } from "./renderGuide";

const key = (keyName: string, extra: Record<string, unknown> = {}) => ({ keyName, modifier: "", isSimultaneous: false, triggerType: "Sync", ...extra });
const tap = (change: Record<string, unknown> = {}): Mapping => ({ mappingType: "Tap", position: { x: 10, y: 20 }, shortcut: key("KEYCODE_Q"), ...change });
const guide = (change: Partial<GuideRecord> = {}): GuideRecord => ({
  id: "g",
  sourceBaseMapId: "m1",
  generatedFromBaseMapId: "m1",
  guideAssetId: "a1",
  width: 1024,
  height: 256,
  generatedAt: "2026-01-01T00:00:00.000Z",
  contentHash: "",
  ...change,
});
const size = () => ({ width: 4000, height: 1000 });

describe("guide output", () => {
  it.each([
    [4000, 1000, 1024, 256],
    [1000, 4000, 256, 1024],
    [800, 600, 800, 600],
    [0, 0, 1, 1],
    [3000, 1, 1024, 1],
  ])("%d × %d gives %d × %d", (w, h, ow, oh) => {
    expect(outputSize(w, h)).toEqual({ width: ow, height: oh });
  });

  it.each([
    { sizes: [900_000, 819_200], quality: 0.88, over: false },
    { sizes: [100], quality: 0.92, over: false },
    { sizes: [900_000, 900_000, 900_000, 850_000], quality: 0.8, over: true },
  ])("stops at the first WebP within the budget ($sizes)", async ({ sizes, quality, over }) => {
    const tried: number[] = [];
    const result = await encodeWithinBudget(async (q) => {
      tried.push(q);
      return new Blob([new Uint8Array(sizes[tried.length - 1])]);
    });
    expect(tried.at(-1)).toBe(quality);
    expect(result.overBudget).toBe(over);
    expect(result.blob.size).toBe(sizes[tried.length - 1]);
  });

  it("fails when the encoder yields nothing", async () => {
    await expect(encodeWithinBudget(async () => null)).rejects.toMatchObject({ code: "guide_webp_unsupported" });
  });
});

describe("markers", () => {
  it.each([
    [tap({ mode: "Interval" }), "interval"],
    [tap({ mode: "SingleOnDown" }), "single"],
    [tap({ mode: "Long" }), "long"],
    [tap({ mode: "Other" }), "solid"],
    [{ mappingType: "Dpad", up: key("KEYCODE_W", { triggerType: "Long" }) }, "long"],
    [{ mappingType: "Aiming", shortcut: key("KEYCODE_E", { triggerType: "Short" }) }, "single"],
    [{ mappingType: "Aiming" }, "solid"],
  ])("%j has the border %s", (mapping, style) => {
    expect(borderStyle(mapping)).toBe(style);
  });

  const dpad = (change: Record<string, unknown> = {}) => ({
    mappingType: "Dpad",
    up: key("KEYCODE_W"),
    left: key("KEYCODE_A"),
    down: key("KEYCODE_S"),
    right: key("KEYCODE_D"),
    ...change,
  });
  it.each([
    { name: "a dpad", mapping: dpad(), glyph: { kind: "text", text: "WASD" } },
    {
      name: "a dpad with radius change",
      mapping: dpad({ enableRadiusChange: true, changeRadiusShortcut: key("KEYCODE_SHIFT_LEFT") }),
      glyph: { kind: "text", text: "WASD\n+Sht" },
    },
    { name: "a dpad missing its radius key", mapping: dpad({ enableRadiusChange: true }), glyph: { kind: "typeLabel" } },
    { name: "a dpad missing a key", mapping: dpad({ left: key("") }), glyph: { kind: "typeLabel" } },
    { name: "an unset macro", mapping: { mappingType: "Macro" }, glyph: { kind: "text", text: "?" } },
    { name: "a modifier", mapping: tap({ shortcut: key("KEYCODE_Q", { modifier: "KEYCODE_CTRL_LEFT" }) }), glyph: { kind: "text", text: "Ctr+Q" } },
    {
      name: "a simultaneous modifier",
      mapping: tap({ shortcut: key("KEYCODE_Q", { modifier: "KEYCODE_CTRL_LEFT", isSimultaneous: true }) }),
      glyph: { kind: "text", text: "Q&Ctr" },
    },
    { name: "two shortcuts", mapping: tap({ shortcuts: [key("KEYCODE_E")] }), glyph: { kind: "typeLabel" } },
    {
      name: "a key in both the binding and its registration",
      mapping: tap({ shortcut: key("KEYCODE_F"), shortcuts: [key("KEYCODE_F")] }),
      glyph: { kind: "text", text: "F" },
    },
    { name: "a mouse button", mapping: tap({ shortcut: key("BUTTON_SECONDARY") }), glyph: { kind: "mouse", button: "BUTTON_SECONDARY" } },
  ])("$name shows $glyph", ({ mapping, glyph }) => {
    expect(glyphOf(mapping)).toEqual(glyph);
  });
});

describe("guide status", () => {
  const scene = (mappings: Mapping[]) => ({ id: "s1", baseMapIds: ["m1"], defaultBaseMapId: "m1", mappings });
  const hashed = async (mappings: Mapping[]) => {
    return guide({ contentHash: await contentHash("m1", 4000, 1000, mappings) });
  };

  it.each([
    { name: "unchanged", now: [tap()], status: "latest" },
    { name: "moved by less than 0.0005", now: [tap({ position: { x: 10.0004, y: 19.9996 } })], status: "latest" },
    { name: "moved by 0.001", now: [tap({ position: { x: 10.001, y: 20 } })], status: "stale" },
    { name: "a new description", now: [tap({ description: "jump" })], status: "stale" },
    { name: "another key", now: [tap({ shortcut: key("KEYCODE_R") })], status: "stale" },
  ])("$name: $status", async ({ now, status }) => {
    expect(await guideStatus(await hashed([tap()]), scene(now), size)).toBe(status);
  });

  it("is a reference once re-pointed and latest while its base map is unknown", async () => {
    const stale = await hashed([tap({ description: "old" })]);
    expect(await guideStatus(stale, scene([tap()]), () => undefined)).toBe("latest");
    expect(await guideStatus({ ...stale, sourceBaseMapId: "m2" }, scene([tap()]), size)).toBe("reference");
  });

  it("hashes the keys in their order, positions rounded, absent values as null", () => {
    expect(JSON.parse(hashInput("m1", 10, 20, [{ mappingType: "Dpad", position: { x: 1.23456, y: 2 }, radius: 8, up: key("KEYCODE_W") }]))).toEqual({
      base: "m1",
      bw: 10,
      bh: 20,
      mappings: [{ type: "Dpad", x: 1.235, y: 2, desc: "", border: "solid", glyph: "Dpad", radius: 8, angle: null, radiusOffset: null }],
    });
  });
});

describe("scene guides", () => {
  it("keeps one guide per base map, the newest at the end", () => {
    const scene = withGuide(
      withGuide({ id: "s", guideImages: [guide({ id: "old" }), guide({ id: "other", sourceBaseMapId: "m2" })] }, guide({ id: "new" })),
      guide({ id: "newer" }),
    );
    expect((scene.guideImages as GuideRecord[]).map((g) => g.id)).toEqual(["other", "newer"]);
  });

  it("re-points a swapped base map's guide and follows the default", () => {
    const scene = swapBaseMap({ id: "s", baseMapIds: ["m1", "m3"], defaultBaseMapId: "m1", guideImages: [guide()] }, "m1", "m3");
    expect(scene).toMatchObject({ baseMapIds: ["m3"], defaultBaseMapId: "m3", guideImages: [{ sourceBaseMapId: "m3", generatedFromBaseMapId: "m1" }] });
    expect(shownGuide(scene)?.id).toBe("g");
  });

  it("drops a removed base map's guide before a save", () => {
    const document = withoutStaleGuides({
      scenes: [{ id: "s", baseMapIds: ["m2"], guideImages: [guide(), guide({ id: "k", sourceBaseMapId: "m2" })] }, { id: "t" }],
    });
    expect(document.scenes).toEqual([{ id: "s", baseMapIds: ["m2"], guideImages: [guide({ id: "k", sourceBaseMapId: "m2" })] }, { id: "t" }]);
  });
});

describe("one guide", () => {
  const document = {
    channels: ["pad"],
    scenes: [{ id: "s1", baseMapIds: ["m1"], defaultBaseMapId: "m1", mappings: [tap()], guideImages: [guide({ id: "old" })] }],
  };
  const deps = (change: Partial<GuideDeps> = {}): GuideDeps => ({
    imageDataUrl: async () => "data:image/png;base64,AAAA",
    render: async () => ({ blob: new Blob([new Uint8Array(10)]), overBudget: true, width: 1024, height: 256 }),
    upload: vi.fn(async (file: File) => ({ id: "up-1", source: "guide_generated", originalFilename: file.name }) as BaseMap),
    baseMap: () => ({ width: 4000, height: 1000 }),
    newId: () => "new-guide",
    now: () => new Date("2026-02-03T04:05:06Z"),
    ...change,
  });

  it("uploads the guide and records it in place of the old one", async () => {
    const used = deps();
    const result = await generateGuide(document, { key: "s1:m1", sceneId: "s1", baseMapId: "m1" }, used);
    const file = (used.upload as ReturnType<typeof vi.fn>).mock.calls[0][0] as File;
    expect([file.name, file.type]).toEqual(["guide-m1.webp", "image/webp"]);
    expect(result.overBudget).toBe(true);
    const [scene] = result.document.scenes as Array<{ guideImages: GuideRecord[] }>;
    expect(scene.guideImages).toEqual([
      expect.objectContaining({
        id: "new-guide",
        sourceBaseMapId: "m1",
        generatedFromBaseMapId: "m1",
        guideAssetId: "up-1",
        width: 1024,
        height: 256,
        generatedAt: "2026-02-03T04:05:06.000Z",
      }),
    ]);
    expect(scene.guideImages[0].contentHash).toMatch(/^[0-9a-f]{64}$/);
    expect(document.scenes[0].guideImages[0].id).toBe("old");
  });

  it.each([
    { name: "no original image", change: { imageDataUrl: async () => null }, task: { sceneId: "s1", baseMapId: "m1" }, code: "guide_base_unavailable" },
    { name: "a base map gone from the scene", change: {}, task: { sceneId: "s1", baseMapId: "m9" }, code: "not_found" },
    { name: "a scene gone", change: {}, task: { sceneId: "s9", baseMapId: "m1" }, code: "not_found" },
    {
      name: "no canvas",
      change: {
        render: async () => {
          throw new GuideError("guide_canvas_unavailable");
        },
      },
      task: { sceneId: "s1", baseMapId: "m1" },
      code: "guide_canvas_unavailable",
    },
  ])("fails with $code for $name and uploads nothing", async ({ change, task, code }) => {
    const used = deps(change);
    await expect(generateGuide(document, { key: "k", ...task }, used)).rejects.toMatchObject({ code });
    expect(used.upload).not.toHaveBeenCalled();
  });
});
