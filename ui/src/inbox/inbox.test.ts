import { describe, expect, it, vi } from "vitest";
import type { BaseMap } from "../cloud";
import type { ProfileDetail } from "../cloud";
import { addToScene, groupByResolution, sizeText, uploadProblem, withBaseMapInScene } from "./inboxRules";

const map = (id: string, width: number, height: number, createdAt: string | null): BaseMap => ({
  id,
  source: "desktop_file",
  originalFilename: `${id}.png`,
  contentType: "image/png",
  sizeBytes: 1,
  width,
  height,
  sha256: "",
  status: "ready",
  thumbnailStatus: "ready",
  thumbnailUrl: null,
  createdAt,
  updatedAt: null,
});

const detail = (currentVersion: number | null, configData: ProfileDetail["configData"]): ProfileDetail => ({
  id: "p",
  name: "P",
  channels: ["pad"],
  currentVersion,
  currentVersionId: null,
  configSchemaVersion: "",
  minClientVersion: null,
  createdAt: null,
  updatedAt: null,
  configData,
});

describe("uploads", () => {
  it.each([
    [{ name: "shot", size: 1 }, "basemap_unsupported_type"],
    [{ name: "shot.gif", size: 1 }, "basemap_unsupported_type"],
    [{ name: "shot.PNG", size: 8 * 1024 * 1024 }, null],
    [{ name: "a.b.jpeg", size: 8 * 1024 * 1024 + 1 }, "basemap_too_large"],
    [{ name: "x.webp", size: 0 }, null],
  ])("%j: %s", (file, problem) => {
    expect(uploadProblem(file)).toBe(problem);
  });
});

describe("lists", () => {
  it("groups by resolution, newest first within and across groups, an unreadable time as the oldest", () => {
    const groups = groupByResolution([
      map("a", 2400, 1080, "2026-01-01T00:00:00Z"),
      map("b", 1920, 1080, "2026-01-03T00:00:00Z"),
      map("c", 2400, 1080, "2026-01-02T00:00:00Z"),
      map("d", 2400, 1080, "garbage"),
    ]);
    expect(groups.map((g) => [`${g.width}x${g.height}`, g.items.map((m) => m.id)])).toEqual([
      ["1920x1080", ["b"]],
      ["2400x1080", ["c", "a", "d"]],
    ]);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [10 * 1024 - 1, "10 KB"],
    [10.4 * 1024, "10 KB"],
    [3.25 * 1024 * 1024, "3.3 MB"],
    [250 * 1024 * 1024, "250 MB"],
    [2 * 1024 ** 3, "2 GB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe("add to scene", () => {
  const scene = (baseMapIds: string[], defaultBaseMapId: string | null) => ({ id: "s1", name: "S", baseMapIds, defaultBaseMapId, mappings: [] });

  it.each([
    { name: "a new base map", before: scene(["m1"], "m1"), after: scene(["m1", "m2"], "m1") },
    { name: "one already listed", before: scene(["m2"], "m2"), after: scene(["m2"], "m2") },
    { name: "the first default", before: scene([], null), after: scene(["m2"], "m2") },
  ])("takes $name", ({ before, after }) => {
    expect(withBaseMapInScene(detail(3, { name: "P", scenes: [before, { id: "s2" }] }), "s1", "m2")).toEqual({ name: "P", scenes: [after, { id: "s2" }] });
  });

  it("builds a document for a profile without one", () => {
    expect(withBaseMapInScene(detail(null, null), "s1", "m2")).toEqual({ schemaVersion: "1.0", profileId: "p", name: "P", channels: ["pad"], scenes: [] });
  });

  it.each([
    { name: "saves once", answers: ["ok"], saves: 1, reads: 0, fails: null },
    { name: "reads again after a conflict", answers: ["version_conflict", "ok"], saves: 2, reads: 1, fails: null },
    { name: "gives up after a second conflict", answers: ["version_conflict", "version_conflict"], saves: 2, reads: 1, fails: "version_conflict" },
    { name: "does not retry another error", answers: ["not_found"], saves: 1, reads: 0, fails: "not_found" },
  ])("$name", async ({ answers, saves, reads, fails }) => {
    const fresh = detail(7, { scenes: [scene([], null)] });
    const profiles = {
      getDetail: vi.fn(async () => fresh),
      save: vi.fn(async () => {
        const code = answers.shift();
        if (code !== "ok") throw { code, status: 409, traceId: null, developerMessage: "" };
        return fresh;
      }),
    };
    const outcome = addToScene(profiles, detail(null, { scenes: [scene([], null)] }), "s1", "m2");
    if (fails) await expect(outcome).rejects.toMatchObject({ code: fails });
    else await outcome;
    expect(profiles.save).toHaveBeenCalledTimes(saves);
    expect(profiles.getDetail).toHaveBeenCalledTimes(reads);
    expect(profiles.save.mock.calls.map((c) => (c as unknown[])[1])).toEqual([1, 7].slice(0, saves));
  });
});
