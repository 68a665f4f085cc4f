import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n";
import { renderShell, settle } from "../testing/renderShell";
import type { CommandHandler } from "../testing/bridgeDouble";
import { record, redo, startHistory, undo } from "./documentEdits";
import { KeyCapture } from "./keyCapture";
import { kLocalProfilesKey, profileText } from "./localProfiles";
import { kFields, kKinds, newMapping, type Kind } from "../profile/profileModel";
import { editorFixture } from "./testing/editorFixture";
import engineFixture from "../../../desktop/runtime_engine/profile/testdata/editor_profile.json";
import { validate } from "../profile/validate";

const offline = { code: "network_error", status: null, traceId: null, developerMessage: "offline" };

// The desktop program's profile folder, as the two file commands see it.
function fileCommands(files: Map<string, string>): Record<string, CommandHandler> {
  const inner = (args: Record<string, unknown>) => args.args as { file: string; text?: string };
  return {
    local_profile_read: (args) => {
      const text = files.get(inner(args).file);
      if (text === undefined) throw "local_profile_missing";
      return { text };
    },
    local_profile_write: (args) => {
      files.set(inner(args).file, String(inner(args).text));
      return null;
    },
  };
}

// No cloud at all: every cloud command fails as an unreachable service does.
const kOfflineTable: Record<string, CommandHandler> = Object.fromEntries(
  ["session_bootstrap", "session_ensure", "profiles_list", "basemaps_list", "profile_templates_list", "profile_share_codes_redeemed", "app_update_check"].map(
    (name) => [name, () => Promise.reject(offline)],
  ),
);

async function press(code: string, type: "keydown" | "keyup" = "keydown") {
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent(type, { code, bubbles: true, cancelable: true }));
  });
}

// The markers as the shared scene surface draws them.
const drawnMarkers = () => screen.getAllByTestId("scene-marker");

const saved = (files: Map<string, string>, file: string) => JSON.parse(files.get(file) ?? "null") as Record<string, unknown>;

function firstScene(document: Record<string, unknown>): Record<string, unknown> {
  return (document.scenes as Array<Record<string, unknown>>)[0];
}

describe("profile editor over the web-app double", () => {
  it("makes a local profile from scratch offline, places one marker of each kind, takes keys from presses, saves, and reopens it after a reload", async () => {
    const files = new Map<string, string>();
    await renderShell({ ...kOfflineTable, ...fileCommands(files) });
    expect(screen.getByTestId("local-profiles").textContent).toContain("No local profiles yet");
    fireEvent.click(screen.getByTestId("local-create"));
    await settle();
    expect(screen.getByTestId("view-editor")).toBeTruthy();
    const [file] = [...files.keys()];
    expect(file).toMatch(/^My-profile-[0-9a-f]{8}\.json$/);
    expect(screen.getByTestId("editor-source").textContent).toBe(`Local file · ${file}`);
    expect(window.document.querySelector(".vt-editing-chip")?.textContent).toContain("My profile");
    expect(screen.getByTestId("editor-empty")).toBeTruthy();

    for (const kind of kKinds) fireEvent.click(screen.getByTestId(`palette-${kind}`));
    await settle();
    kKinds.forEach((kind, i) => expect(screen.getByTestId(`marker-${i}`).getAttribute("data-kind")).toBe(kind));

    // the tap's key: F; the swipe's: Shift held, then Q; the macro's a chord of Ctrl and Space
    fireEvent.pointerDown(screen.getByTestId("marker-0"));
    fireEvent.click(screen.getByTestId("field-shortcut-key"));
    expect(screen.getByTestId("field-shortcut-key").textContent).toBe("Press a key or button…");
    await press("KeyF");
    expect(screen.getByTestId("field-shortcut-key").textContent).toBe("F");
    expect(drawnMarkers()[0].textContent).toBe("F");
    fireEvent.pointerDown(screen.getByTestId("marker-2"));
    fireEvent.click(screen.getByTestId("field-shortcut-key"));
    await press("ShiftLeft");
    await press("KeyQ");
    expect(screen.getByTestId("field-shortcut-key").textContent).toBe("Sht+Q");
    fireEvent.pointerDown(screen.getByTestId("marker-6"));
    fireEvent.click(screen.getByTestId("field-shortcut-key"));
    await press("ControlLeft");
    await press("Space");
    fireEvent.click(screen.getByTestId("field-shortcut-chord"));
    expect(screen.getByTestId("field-shortcut-key").textContent).toBe("Space&Ctr");
    // the aiming key is the right mouse button, pressed on the capture button
    fireEvent.pointerDown(screen.getByTestId("marker-3"));
    fireEvent.click(screen.getByTestId("field-shortcut-key"));
    fireEvent.mouseDown(screen.getByTestId("field-shortcut-key"), { button: 2 });
    expect(screen.getByTestId("field-shortcut-key").textContent).toBe("RMB");
    expect(screen.getByTestId("editor-dirty")).toBeTruthy();

    fireEvent.click(screen.getByTestId("editor-save"));
    await settle();
    expect(screen.getByTestId("editor-message").textContent).toBe("Saved.");
    expect(screen.queryByTestId("editor-dirty")).toBeNull();
    const document = saved(files, file);
    const mappings = firstScene(document).mappings as Array<Record<string, unknown>>;
    expect(mappings.map((m) => m.mappingType)).toEqual([...kKinds]);
    // every kind carries exactly the members the editor's own fixture (read by the engine's
    // decoder in its tests) carries
    const fixture = firstScene(editorFixture()).mappings as Array<Record<string, unknown>>;
    mappings.forEach((m, i) => expect(Object.keys(m).sort()).toEqual(Object.keys(fixture[i]).sort()));
    expect(mappings[0].shortcuts).toEqual([{ keyName: "KEYCODE_F", modifier: "", isSimultaneous: false, triggerType: "Sync" }]);
    expect(mappings[2].shortcut).toEqual(fixture[2].shortcut);
    expect(mappings[3].shortcuts).toEqual(fixture[3].shortcuts);
    expect(mappings[6].shortcuts).toEqual(fixture[6].shortcuts);
    expect(mappings[0].position).toEqual({ x: 50, y: 50 });

    // a restart: the profile is listed on Home from the remembered file and opens as saved
    cleanup();
    await renderShell({ ...kOfflineTable, ...fileCommands(files) });
    const row = screen.getByTestId(`local-${file}`);
    expect(row.getAttribute("data-state")).toBe("ok");
    fireEvent.click(within(row).getByTestId(`local-open-${file}`));
    await settle();
    expect(screen.getAllByTestId(/^marker-\d+$/)).toHaveLength(7);
    expect(drawnMarkers().map((m) => m.getAttribute("data-kind"))).toEqual([...kKinds]);
    expect(drawnMarkers()[0].textContent).toBe("F");
  });

  it("lists a remembered file that is gone and one that holds no profile as such, and forgets one on request", async () => {
    const files = new Map([["broken-1.json", "{ not json"]]);
    localStorage.setItem(
      kLocalProfilesKey,
      JSON.stringify([
        { file: "gone-1.json", name: "Gone" },
        { file: "broken-1.json", name: "Broken" },
      ]),
    );
    await renderShell({ ...kOfflineTable, ...fileCommands(files) });
    const gone = screen.getByTestId("local-gone-1.json");
    expect(gone.getAttribute("data-state")).toBe("missing");
    expect(gone.textContent).toContain("File missing");
    expect((within(gone).getByTestId("local-open-gone-1.json") as HTMLButtonElement).disabled).toBe(true);
    const broken = screen.getByTestId("local-broken-1.json");
    expect(broken.getAttribute("data-state")).toBe("broken");
    expect(broken.textContent).toContain("Not readable:");
    fireEvent.click(within(gone).getByTestId("local-forget-gone-1.json"));
    await settle();
    expect(screen.queryByTestId("local-gone-1.json")).toBeNull();
    expect(JSON.parse(localStorage.getItem(kLocalProfilesKey) ?? "[]")).toEqual([{ file: "broken-1.json", name: "Broken" }]);
  });

  it("drags a marker to a point in percent of the phone screen, one undo step per drag, and resizes a pad's radius", async () => {
    const files = new Map<string, string>();
    await renderShell({ ...kOfflineTable, ...fileCommands(files) });
    fireEvent.click(screen.getByTestId("local-create"));
    await settle();
    fireEvent.click(screen.getByTestId("palette-Dpad"));
    await settle();
    const surface = screen.getByTestId("editor-surface");
    surface.getBoundingClientRect = () => ({ left: 100, top: 50, width: 800, height: 450, right: 900, bottom: 500, x: 100, y: 50, toJSON: () => ({}) });
    fireEvent.pointerDown(screen.getByTestId("marker-0"), { clientX: 500, clientY: 275 });
    fireEvent.pointerMove(surface, { clientX: 300, clientY: 200 });
    fireEvent.pointerMove(surface, { clientX: 260, clientY: 410 });
    fireEvent.pointerUp(surface);
    expect((screen.getByTestId("field-position-x") as HTMLInputElement).value).toBe("20");
    expect((screen.getByTestId("field-position-y") as HTMLInputElement).value).toBe("80");
    // the radius handle: 90 px right of the centre on a 450 px short side is 20 percent
    fireEvent.pointerDown(screen.getByTestId("marker-radius-0"));
    fireEvent.pointerMove(surface, { clientX: 350, clientY: 410 });
    fireEvent.pointerUp(surface);
    expect((screen.getByTestId("field-radius") as HTMLInputElement).value).toBe("20");
    fireEvent.click(screen.getByTestId("editor-undo"));
    fireEvent.pointerDown(screen.getByTestId("marker-0"));
    expect((screen.getByTestId("field-radius") as HTMLInputElement).value).toBe("10");
    fireEvent.click(screen.getByTestId("editor-undo"));
    fireEvent.pointerDown(screen.getByTestId("marker-0"));
    expect((screen.getByTestId("field-position-x") as HTMLInputElement).value).toBe("50");
    fireEvent.click(screen.getByTestId("editor-redo"));
    fireEvent.pointerDown(screen.getByTestId("marker-0"));
    expect((screen.getByTestId("field-position-x") as HTMLInputElement).value).toBe("20");
  });

  it("lists a typed value the engine cannot read with its field and the decoder's text, refuses to save, and guards the way out", async () => {
    const files = new Map<string, string>();
    await renderShell({ ...kOfflineTable, ...fileCommands(files) });
    fireEvent.click(screen.getByTestId("local-create"));
    await settle();
    const [file] = [...files.keys()];
    const before = files.get(file);
    fireEvent.click(screen.getByTestId("palette-Tap"));
    await settle();
    const duration = screen.getByTestId("field-duration");
    fireEvent.change(duration, { target: { value: "12ms" } });
    fireEvent.blur(duration);
    expect(screen.getByTestId("problem-0").textContent).toBe('Scene “Main”, mapping 1 · duration: invalid type: string "12ms", expected f64');
    fireEvent.click(screen.getByTestId("editor-save"));
    await settle();
    expect(screen.getByTestId("editor-message").textContent).toBe("Not saved: fix the problem listed below first.");
    expect(files.get(file)).toBe(before);

    fireEvent.click(screen.getByTestId("nav-library"));
    expect(screen.getByRole("dialog").textContent).toContain("Discard unsaved changes?");
    fireEvent.click(screen.getByText("Keep editing"));
    expect(screen.getByTestId("view-editor")).toBeTruthy();
    fireEvent.click(screen.getByTestId("nav-library"));
    fireEvent.click(screen.getByText("Discard"));
    expect(screen.getByTestId("view-library")).toBeTruthy();
  });

  it("saves a cloud profile with its base version, and shows the conflict notice when the cloud has a newer one", async () => {
    const anonymous = { identityType: "anonymous", subjectId: "anon", user: null, expiresAt: null, mergeStatus: null };
    const summary = {
      id: "p1",
      name: "Ranked",
      channels: ["pad"],
      currentVersion: 4,
      currentVersionId: "v4",
      configSchemaVersion: "1.0",
      minClientVersion: null,
      createdAt: null,
      updatedAt: "2026-01-01T00:00:00Z",
    };
    const config = { schemaVersion: "1.0", name: "Ranked", channels: ["pad"], scenes: [{ id: "s1", name: "Lobby", mappings: [], baseMapIds: [] }] };
    let conflict = false;
    const { double } = await renderShell({
      session_ensure: () => anonymous,
      profiles_list: () => [summary],
      profile_get: () => ({ ...summary, configData: config }),
      basemaps_list: () => [],
      profile_templates_list: () => [],
      profile_share_codes_redeemed: () => [],
      profile_save: (args) => {
        if (conflict) throw { code: "version_conflict", status: 409, traceId: "t", developerMessage: "stale" };
        return {
          ...summary,
          currentVersion: Number((args.args as { baseVersion: number }).baseVersion) + 1,
          configData: (args.args as { config: unknown }).config,
        };
      },
    });
    fireEvent.click(screen.getByTestId("profile-edit-p1"));
    await settle();
    fireEvent.click(screen.getByTestId("palette-Tap"));
    fireEvent.click(screen.getByTestId("editor-save"));
    await settle();
    fireEvent.click(screen.getByTestId("palette-Aiming"));
    conflict = true;
    fireEvent.click(screen.getByTestId("editor-save"));
    await settle();
    expect(double.callsOf("profile_save").map((c) => (c.args as { baseVersion: number }).baseVersion)).toEqual([4, 5]);
    expect(screen.getByTestId("editor-conflict").textContent).toContain("This profile was changed elsewhere since you opened it.");
    expect(screen.getByTestId("editor-dirty")).toBeTruthy();
  });

  it("loads the saved profile into the engine when Home's Run opens it in the editor", async () => {
    const files = new Map<string, string>();
    const { double } = await renderShell({ ...kOfflineTable, ...fileCommands(files), runtime_engine_load: () => null });
    fireEvent.click(screen.getByTestId("local-create"));
    await settle();
    const [file] = [...files.keys()];
    fireEvent.click(screen.getByTestId("editor-close"));
    await settle();
    fireEvent.click(screen.getByTestId(`local-run-${file}`));
    await settle();
    await settle();
    const loads = double.callsOf("runtime_engine_load");
    expect(loads).toHaveLength(1);
    expect(loads[0].payload).toEqual({ config: saved(files, file), globalSettings: saved(files, file).globalSettings });
  });

  it("starts a run from the editor with the profile in the engine and the mapping window open, and reloads each save made during it", async () => {
    const files = new Map<string, string>();
    const { double } = await renderShell({
      ...kOfflineTable,
      ...fileCommands(files),
      device_snapshot: () => ({
        state: "connected",
        phones: [{ name: "Pixel 8", platformId: "usb:1-2", vid: 0x18d1, pid: 0x2d00, serial: "A1" }],
        bridges: [],
        primaryPlatformId: "usb:1-2",
      }),
      hid_session_start: () => null,
      mapping_window_open: () => null,
      runtime_engine_start: () => null,
      runtime_engine_load: () => null,
    });
    fireEvent.click(screen.getByTestId("local-create"));
    await settle();
    const [file] = [...files.keys()];
    fireEvent.click(screen.getByTestId("editor-run"));
    await settle();
    await settle();
    expect(screen.getByTestId("editor-run").textContent).toBe("Running");
    const order = double.calls
      .map((c) => c.command)
      .filter((c) => ["hid_session_start", "mapping_window_open", "runtime_engine_start", "runtime_engine_load"].includes(c));
    expect(order.slice(-3)).toEqual(["mapping_window_open", "runtime_engine_start", "runtime_engine_load"]);
    const before = double.callsOf("runtime_engine_load").length;
    fireEvent.click(screen.getByTestId("palette-Tap"));
    fireEvent.click(screen.getByTestId("editor-save"));
    await settle();
    const loads = double.callsOf("runtime_engine_load");
    expect(loads).toHaveLength(before + 1);
    expect(loads.at(-1)?.payload).toEqual({ config: saved(files, file), globalSettings: saved(files, file).globalSettings });
    expect((firstScene(saved(files, file)).mappings as unknown[]).length).toBe(1);
  });

  it("swaps a scene's base map in the manager, its guide following as a reference, and makes guides for the scene in view", async () => {
    const anonymous = { identityType: "anonymous", subjectId: "anon", user: null, expiresAt: null, mergeStatus: null };
    const summary = {
      id: "p1",
      name: "Ranked",
      channels: ["pad"],
      currentVersion: 1,
      currentVersionId: "v1",
      configSchemaVersion: "1.0",
      minClientVersion: null,
      createdAt: null,
      updatedAt: null,
    };
    const map = (id: string) => ({
      id,
      source: "desktop_file",
      originalFilename: `${id}.png`,
      contentType: "image/png",
      sizeBytes: 1,
      width: 2400,
      height: 1080,
      sha256: "",
      status: "ready",
      thumbnailStatus: "ready",
      thumbnailUrl: null,
      createdAt: null,
      updatedAt: null,
    });
    const guide = {
      id: "g1",
      sourceBaseMapId: "bm1",
      generatedFromBaseMapId: "bm1",
      guideAssetId: "gd1",
      width: 1024,
      height: 461,
      generatedAt: "2026-01-01T00:00:00Z",
      contentHash: "0".repeat(64),
    };
    const tap = { ...newMapping("Tap", "t1", 50, 50) };
    const config = {
      schemaVersion: "1.0",
      name: "Ranked",
      channels: ["pad"],
      scenes: [
        { id: "s1", name: "Lobby", mappings: [tap], baseMapIds: ["bm1"], defaultBaseMapId: "bm1", guideImages: [guide] },
        { id: "s2", name: "Match", mappings: [tap], baseMapIds: ["bm2"], defaultBaseMapId: "bm2" },
      ],
    };
    const { double } = await renderShell({
      session_ensure: () => anonymous,
      profiles_list: () => [summary],
      profile_get: () => ({ ...summary, configData: config }),
      basemaps_list: (args) => ((args.args as { source?: string }).source ? [] : [map("bm1"), map("bm2"), map("bm3")]),
      basemap_cached_image: () => ({ dataUrl: null }),
      profile_templates_list: () => [],
      profile_share_codes_redeemed: () => [],
      profile_save: (args) => ({ ...summary, currentVersion: 2, configData: (args.args as { config: unknown }).config }),
    });
    fireEvent.click(screen.getByTestId("profile-edit-p1"));
    await settle();
    fireEvent.change(screen.getByTestId("basemap-swap-bm1"), { target: { value: "bm3" } });
    fireEvent.click(screen.getByTestId("editor-save"));
    await settle();
    const sent = (double.callsOf("profile_save")[0].args as { config: Record<string, unknown> }).config;
    expect(firstScene(sent)).toMatchObject({ baseMapIds: ["bm3"], defaultBaseMapId: "bm3", guideImages: [{ ...guide, sourceBaseMapId: "bm3" }] });

    fireEvent.click(within(screen.getByTestId("scene-1")).getByText("Match"));
    fireEvent.click(screen.getByTestId("guide-generate-scene"));
    await settle();
    expect(screen.getByTestId("guide-task-s2:bm2")).toBeTruthy();
    expect(screen.queryByTestId("guide-task-s1:bm3")).toBeNull();
  });
});

// A chosen file as the import reads it: its size from the file system, its text only when read.
function chosenFile(name: string, text: string, size = new TextEncoder().encode(text).length) {
  const file = {
    name,
    size,
    reads: 0,
    text: async () => {
      file.reads += 1;
      return text;
    },
  };
  return file;
}

// A profile whose "notes" member nests arrays so that the document is `depth` levels deep.
const nestedProfile = (depth: number) => `{"name": "Deep", "scenes": [], "notes": ${"[".repeat(depth - 1)}${"]".repeat(depth - 1)}}`;

const kCap = 8 * 1024 * 1024; // the desktop program's largest profile file
const kTooLarge = "The profile file cannot be read as a profile: The file is larger than 8 MiB, the most a profile may be.";
const kTooDeep = "The profile file cannot be read as a profile: Its lists and objects nest more than 128 levels deep, deeper than a profile may be.";

describe("importing a profile file", () => {
  async function importFile(file: ReturnType<typeof chosenFile>) {
    const files = new Map<string, string>();
    await renderShell({ ...kOfflineTable, ...fileCommands(files) });
    fireEvent.change(screen.getByTestId("local-import-input"), { target: { files: [file] } });
    await settle();
    await settle();
    return files;
  }

  it.each([
    { name: "a file over the cap by its size", file: () => chosenFile("huge.json", '{"scenes": []}', kCap + 1), refusal: kTooLarge, reads: 0 },
    { name: "lists nested one level past the native reader's limit", file: () => chosenFile("deep.json", nestedProfile(129)), refusal: kTooDeep, reads: 1 },
    { name: "a 100,000-deep array", file: () => chosenFile("bomb.json", nestedProfile(100_000)), refusal: kTooDeep, reads: 1 },
  ])("refuses $name with its own sentence and stores nothing", async ({ file: make, refusal, reads }) => {
    const file = make();
    const files = await importFile(file);
    expect(screen.getByTestId("local-failure").textContent).toBe(refusal);
    expect([file.reads, files.size]).toEqual([reads, 0]);
  });

  it.each([
    { name: "a file of exactly the cap", file: () => chosenFile("full.json", '{"name": "Full", "scenes": []}', kCap) },
    { name: "lists nested as deep as the native reader takes", file: () => chosenFile("deep.json", nestedProfile(128)) },
  ])("imports $name", async ({ file: make }) => {
    const files = await importFile(make());
    expect(screen.queryByTestId("local-failure")).toBeNull();
    expect(files.size).toBe(1);
    expect(screen.getByTestId("view-editor")).toBeTruthy();
  });

  it("says both refusals in Chinese", async () => {
    await renderShell({ ...kOfflineTable, ...fileCommands(new Map()) });
    await act(async () => void (await i18next.changeLanguage("zh-Hans")));
    try {
      fireEvent.change(screen.getByTestId("local-import-input"), { target: { files: [chosenFile("huge.json", "{}", kCap + 1)] } });
      await settle();
      expect(screen.getByTestId("local-failure").textContent).toBe("配置文件无法作为配置读取：文件超过 8 MiB，超出配置文件的上限。");
      fireEvent.change(screen.getByTestId("local-import-input"), { target: { files: [chosenFile("deep.json", nestedProfile(129))] } });
      await settle();
      await settle();
      expect(screen.getByTestId("local-failure").textContent).toBe("配置文件无法作为配置读取：列表和对象的嵌套超过 128 层，超出配置文件的上限。");
    } finally {
      await act(async () => void (await i18next.changeLanguage("en")));
    }
  });

  it("lists a remembered file nested past the limit as not readable, with the sentence", async () => {
    const files = new Map([["deep-1.json", nestedProfile(100_000)]]);
    localStorage.setItem(kLocalProfilesKey, JSON.stringify([{ file: "deep-1.json", name: "Deep" }]));
    await renderShell({ ...kOfflineTable, ...fileCommands(files) });
    const row = screen.getByTestId("local-deep-1.json");
    expect(row.getAttribute("data-state")).toBe("broken");
    expect(row.textContent).toContain("Not readable: Its lists and objects nest more than 128 levels deep, deeper than a profile may be.");
  });
});

describe("kind names", () => {
  // A new pad has no keys yet, so its marker shows its kind's name: the palette's name for it.
  it.each(["en", "zh-Hans"])("names each kind alike on the palette and on the markers in %s", async (language) => {
    await renderShell({ ...kOfflineTable, ...fileCommands(new Map()) });
    await act(async () => void (await i18next.changeLanguage(language)));
    try {
      fireEvent.click(screen.getByTestId("local-create"));
      await settle();
      fireEvent.click(screen.getByTestId("palette-Dpad"));
      await settle();
      expect(drawnMarkers()[0].textContent).toBe(screen.getByTestId("palette-Dpad").textContent);
      const names = (ns: string) => kKinds.map((kind) => i18next.t(`${ns}:kinds.${kind}`));
      expect(names("mapping")).toEqual(names("editor"));
    } finally {
      await act(async () => void (await i18next.changeLanguage("en")));
    }
  });
});

describe("profile document rules", () => {
  it("writes the document the engine's decoder test reads", () => {
    expect(JSON.parse(profileText(editorFixture()))).toEqual(engineFixture);
  });

  // A new marker works as placed: the members whose absent default would leave it doing nothing
  // start at a working value (the pad's steps at those the engine takes for 0), the rest at the
  // format's default.
  it.each<[Kind, Record<string, unknown>]>([
    ["Tap", { mode: "Sync", interval: 100, duration: 50 }],
    ["Dpad", { radius: 10, minStepSize: 10, maxStepSize: 40, frequency: 60, arcAmplitudeMin: 1, arcAmplitudeMax: 3, changeRadiusShortcut: null }],
    ["SimpleSwipe", { start: { x: 30, y: 40 }, end: { x: 30, y: 25 }, offset: { x: 0, y: -15 }, duration: 100 }],
    ["Aiming", { radius: 20, sensitivity: { x: 1, y: 1 }, hasBoundary: false }],
    ["FreeLook", { radius: 20, sensitivity: { x: 1, y: 1 }, hasBoundary: false }],
    ["Recoil", { levels: [1], frequencies: [15], frequency: 15, enableShake: true, sensitivity: { x: 1, y: 1 }, enableScrollChangeLevel: true }],
    ["Macro", { states: [{ stateName: "", loopType: "Hold", loopInterval: 100, keyDownCommands: [], loopCommands: [], keyUpCommands: [] }] }],
  ])("starts a new %s with every member of its kind, at a working value or the format's default", (kind, start) => {
    const mapping = newMapping(kind, "m", 30, 40);
    expect(mapping).toMatchObject({ mappingType: kind, position: { x: 30, y: 40 }, ...start });
    for (const field of kFields[kind]) if (!(field.key in start)) expect(mapping[field.key], field.key).toEqual(field.fallback);
    expect(mapping.shortcuts).toEqual([]);
    expect(validate({ scenes: [{ id: "s", name: "S", mappings: [mapping] }] })).toEqual([]);
  });

  it.each([
    ["a number typed as text", { mappingType: "Tap", interval: "5" }, "interval", 'invalid type: string "5", expected f64'],
    ["a fraction among the recoil levels", { mappingType: "Recoil", levels: [1, 2.5] }, "levels[1]", "invalid type: floating point `2.5`, expected i32"],
    ["a frequency beyond 32 bits", { mappingType: "Recoil", frequency: 3000000000 }, "frequency", "invalid value: integer `3000000000`, expected i32"],
    [
      "a mode in lower case",
      { mappingType: "Tap", mode: "sync" },
      "mode",
      "unknown variant `sync`, expected one of `Sync`, `Interval`, `SingleOnDown`, `Single`, `Long`",
    ],
    ["a key name that is a number", { mappingType: "Dpad", up: { keyName: 5 } }, "up.keyName", "invalid type: integer `5`, expected a string"],
    [
      "a radius key that is a flag",
      { mappingType: "Dpad", changeRadiusShortcut: true },
      "changeRadiusShortcut",
      "invalid type: boolean `true`, expected struct Shortcut",
    ],
    [
      "the first of two faults by key order",
      { mappingType: "Aiming", radius: "r", hasBoundary: 1 },
      "hasBoundary",
      "invalid type: integer `1`, expected a boolean",
    ],
    [
      "a release loop without a reset key",
      { mappingType: "Macro", states: [{ loopType: "Release", loopCommands: [{ commandType: "DelayCommand", delay: 5 }] }] },
      "resetShortcut",
      "a reset key is needed while a state loops after release",
    ],
  ])("names %s", (_, mapping, field, text) => {
    expect(validate({ scenes: [{ id: "s", name: "S", mappings: [mapping] }] })).toEqual([{ sceneId: "s", mapping: 0, field, text }]);
  });

  it("names a scene's and the profile's settings the engine's load refuses, and takes null for none", () => {
    expect(
      validate({
        globalSettings: { randomOffset: "1", targetPlatform: null },
        scenes: [{ id: "s", name: "S", enableRandomOffset: null, randomOffset: true, mappings: [] }],
      }),
    ).toEqual([
      { sceneId: null, mapping: null, field: "globalSettings.randomOffset", text: 'invalid type: string "1", expected f64' },
      { sceneId: "s", mapping: null, field: "randomOffset", text: "invalid type: boolean `true`, expected f64" },
    ]);
  });

  it("takes a modifier held before the key, a modifier alone on its release, and mouse buttons from the key table", () => {
    const base = { keyName: "", modifier: "", isSimultaneous: false, triggerType: "Long" };
    const shift = new KeyCapture(base);
    expect(shift.down("ShiftLeft")).toBeNull();
    expect(shift.down("KeyW")).toEqual({ ...base, keyName: "KEYCODE_W", modifier: "KEYCODE_SHIFT_LEFT" });
    const alone = new KeyCapture(base);
    expect(alone.down("AltRight")).toBeNull();
    expect(alone.up("AltRight")).toEqual({ ...base, keyName: "KEYCODE_ALT_RIGHT" });
    expect(new KeyCapture(base).down("NumpadDecimal")).toBeNull();
    expect(new KeyCapture(base).button(1)).toEqual({ ...base, keyName: "BUTTON_TERTIARY" });
  });

  it("undoes and redoes edits in order, a folded drag step as one", () => {
    let h = startHistory({ n: 0 });
    h = record(h, { n: 1 });
    h = record(h, { n: 2 });
    h = record(h, { n: 3 }, true);
    expect(undo(h).present).toEqual({ n: 1 });
    expect(redo(undo(h)).present).toEqual({ n: 3 });
    expect(record(undo(h), { n: 9 }).future).toEqual([]);
  });
});
