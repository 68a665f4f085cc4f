import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n";
import { readMappingHandover } from "../mapping";
import type { PhoneInfo } from "../providers";
import { connectionStore, type ConnectionState } from "../base/connectionStore";
import type { BridgeDouble, CommandHandler } from "../testing/bridgeDouble";
import { renderShell, settle } from "../testing/renderShell";

const kPlain: PhoneInfo = { name: "Pixel 8", platformId: "usb:1-2", vid: 0x18d1, pid: 0x4ee7, serial: "A1" };
const kAccessory: PhoneInfo = { name: "Pixel 8", platformId: "usb:1-7", vid: 0x18d1, pid: 0x2d01, serial: "A1" };
const kProfile = { name: "Ranked", scenes: [{ id: "s1", mappings: [] }], globalSettings: { enableRandomOffset: true } };
const kSessionArgs = (deviceSelector: string) => ({
  args: { deviceSelector, devices: ["keyboard", "mouse", "touch"], transport: { kind: "aoa" } },
});
const kPlayCommands = [
  "activate_aoa",
  "hid_session_start",
  "mapping_window_open",
  "runtime_engine_start",
  "runtime_engine_load",
  "runtime_engine_stop",
  "mapping_window_close",
  "hid_session_stop",
];

const snapshotOf = (phones: PhoneInfo[]) => ({ state: "connected", phones, bridges: [], primaryPlatformId: phones[0]?.platformId ?? null });

// Every play command answers null unless the case says otherwise.
async function mount(phones: PhoneInfo[], answers: Record<string, CommandHandler | undefined> = {}) {
  const table: Record<string, CommandHandler> = { device_snapshot: () => snapshotOf(phones) };
  for (const command of kPlayCommands) table[command] = answers[command] ?? (() => null);
  return renderShell(table);
}

const control = (key: string) => {
  const found = document.querySelector<HTMLButtonElement | HTMLInputElement>(`[accesskey="${key}"]`);
  if (!found) throw new Error(`nothing has the access key ${key}`);
  return found;
};
const status = () => screen.getByTestId("play-status").textContent;
const enabled = () => ["s", "g", "x"].filter((key) => !control(key).disabled);
// The play commands called since the given count of calls.
const playCalls = (double: BridgeDouble, since = 0) =>
  double.calls
    .slice(since)
    .filter((c) => kPlayCommands.includes(c.command))
    .map((c) => [c.command, c.args]);

async function press(key: string) {
  fireEvent.click(control(key));
  await settle();
}

const textFile = (text: string, name = "profile.json") => new File([text], name, { type: "application/json" });

function pickFile(file: { name: string; size: number; text(): Promise<string> }) {
  fireEvent.change(control("p"), { target: { files: [file] } });
}

// Picks the file and waits until the choice has been judged.
async function chooseFile(text: string, name?: string) {
  await choose(textFile(text, name));
}

async function choose(file: { name: string; size: number; text(): Promise<string> }) {
  pickFile(file);
  await waitFor(() => expect(screen.getByTestId("play-profile-choice").getAttribute("aria-busy")).toBe("false"));
}

const shown = (id: string) => screen.queryByTestId(id)?.textContent ?? null;

const fail = (value: unknown) => () => {
  throw value;
};

describe("play panel command sequences", () => {
  it.each([
    {
      name: "a plain phone is switched to accessory mode and the session uses the answered id",
      phones: [kPlain],
      answers: { activate_aoa: () => "usb:1-9" },
      keys: ["s"],
      calls: [
        ["activate_aoa", { args: { platformId: "usb:1-2" } }],
        ["hid_session_start", kSessionArgs("usb:1-9")],
      ],
      status: "Session running",
    },
    {
      name: "an id record as the activation answer names the session's device",
      phones: [kPlain],
      answers: { activate_aoa: () => ({ vid: 0x18d1, pid: 0x2d01, platform_id: "usb:1-8", serial: "A1" }) },
      keys: ["s"],
      calls: [
        ["activate_aoa", { args: { platformId: "usb:1-2" } }],
        ["hid_session_start", kSessionArgs("usb:1-8")],
      ],
      status: "Session running",
    },
    {
      name: "a phone already in accessory mode only starts the session",
      phones: [kAccessory, kPlain],
      answers: {},
      keys: ["s"],
      calls: [["hid_session_start", kSessionArgs("usb:1-7")]],
      status: "Session running",
    },
    {
      name: "play opens the window, starts the native engine and loads the profile",
      phones: [kAccessory],
      answers: {},
      keys: ["s", "g"],
      calls: [
        ["hid_session_start", kSessionArgs("usb:1-7")],
        ["mapping_window_open", { args: { width: 960, height: 568 } }],
        ["runtime_engine_start", { inputPath: "native" }],
        ["runtime_engine_load", { payload: { config: kProfile, globalSettings: kProfile.globalSettings } }],
      ],
      status: "Playing",
    },
    {
      name: "a failing step ends play there",
      phones: [kAccessory],
      answers: { runtime_engine_start: fail("engine_input_path_mismatch") },
      keys: ["s", "g"],
      calls: [
        ["hid_session_start", kSessionArgs("usb:1-7")],
        ["mapping_window_open", { args: { width: 960, height: 568 } }],
        ["runtime_engine_start", { inputPath: "native" }],
      ],
      status: "Error: engine_input_path_mismatch",
    },
    {
      name: "stop runs all three stops when the first one fails",
      phones: [kAccessory],
      answers: { runtime_engine_stop: fail("engine_gone") },
      keys: ["s", "g", "x"],
      calls: [
        ["hid_session_start", kSessionArgs("usb:1-7")],
        ["mapping_window_open", { args: { width: 960, height: 568 } }],
        ["runtime_engine_start", { inputPath: "native" }],
        ["runtime_engine_load", { payload: { config: kProfile, globalSettings: kProfile.globalSettings } }],
        ["runtime_engine_stop", {}],
        ["mapping_window_close", {}],
        ["hid_session_stop", {}],
      ],
      status: "Error: engine_gone",
    },
    {
      name: "stop shows every failure and still ends the session",
      phones: [kAccessory],
      answers: { mapping_window_close: fail("mapping_window_close_failed: gone"), hid_session_stop: fail({ code: "E7" }) },
      keys: ["s", "x"],
      calls: [
        ["hid_session_start", kSessionArgs("usb:1-7")],
        ["runtime_engine_stop", {}],
        ["mapping_window_close", {}],
        ["hid_session_stop", {}],
      ],
      status: "Error: mapping_window_close_failed: gone; E7",
    },
  ])("$name", async ({ phones, answers, keys, calls, status: expected }) => {
    const { double } = await mount(phones, answers);
    await chooseFile(JSON.stringify(kProfile));
    const chosen = double.calls.length;
    for (const key of keys) await press(key);
    expect(playCalls(double, chosen)).toEqual(calls);
    expect(status()).toBe(expected);
  });

  it.each([
    { id: "18d1:2d00", vid: 0x18d1, pid: 0x2d00, activates: false },
    { id: "18d1:2d05", vid: 0x18d1, pid: 0x2d05, activates: false },
    { id: "18d1:2d06", vid: 0x18d1, pid: 0x2d06, activates: true },
    { id: "18d1:2cff", vid: 0x18d1, pid: 0x2cff, activates: true },
    { id: "04e8:2d01", vid: 0x04e8, pid: 0x2d01, activates: true },
  ])("a phone $id is activated first: $activates", async ({ vid, pid, activates }) => {
    const { double } = await mount([{ ...kPlain, vid, pid }], { activate_aoa: () => "usb:1-9" });
    await press("s");
    expect(double.callsOf("activate_aoa")).toHaveLength(activates ? 1 : 0);
    expect(double.callsOf("hid_session_start")).toEqual([kSessionArgs(activates ? "usb:1-9" : "usb:1-2")]);
  });

  it.each([
    { name: "the next snapshot", early: false },
    { name: "a snapshot that came while the activation ran", early: true },
  ])("without an id in the activation answer the session takes the accessory phone of $name", async ({ early }) => {
    // the answer fires on the double that mount is still making
    const made: { double?: BridgeDouble } = {};
    const answer = () => {
      if (early) made.double?.fire("vokta://device", snapshotOf([kAccessory]));
      return null;
    };
    made.double = (await mount([kPlain], { activate_aoa: answer })).double;
    const double = made.double;
    await press("s");
    if (!early) {
      expect(double.callsOf("hid_session_start")).toEqual([]);
      await act(async () => double.fire("vokta://device", snapshotOf([kPlain])));
      expect(double.callsOf("hid_session_start")).toEqual([]);
      await act(async () => double.fire("vokta://device", snapshotOf([kAccessory])));
      await settle();
    }
    expect(double.callsOf("hid_session_start")).toEqual([kSessionArgs("usb:1-7")]);
    expect(status()).toBe("Session running");
  });
});

const kNotProfile = 'Not a mapping profile: it has no "scenes" list';
const kCasual = { name: "Casual", scenes: [] };
const jsonError = (text: string) => {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error(`${text} is JSON`);
};
// The native side while no engine runs: the decoder refuses a scene that is no record, and a
// payload it accepts is answered "engine_not_running".
const decoder: CommandHandler = (args) => {
  const scenes = (args.payload as { config: { scenes: unknown[] } }).config.scenes;
  const bad = scenes.find((scene) => typeof scene !== "object");
  throw bad === undefined ? "engine_not_running" : `engine_bad_payload: invalid type: integer \`${bad}\`, expected struct Scene`;
};
const unreadable = {
  name: "gone.json",
  size: 0,
  text: () => Promise.reject(new DOMException("The file could not be read.", "NotReadableError")),
};
// A file whose size says it is over the desktop program's 8 MiB cap on a profile file; its
// text, were it read, is a profile.
const oversized = { name: "huge.json", size: 8 * 1024 * 1024 + 1, text: () => Promise.resolve(JSON.stringify(kProfile)) };
// A profile whose "notes" member nests arrays so that the document is `depth` levels deep.
const nestedProfile = (depth: number) => `{"name": "Deep", "scenes": [], "notes": ${"[".repeat(depth - 1)}${"]".repeat(depth - 1)}}`;
const kTooLarge = "The file is larger than 8 MiB, the most a profile may be.";
const kTooDeep = "Its lists and objects nest more than 128 levels deep, deeper than a profile may be.";
const kPastLimits = [
  { name: "a file over 8 MiB by its size", file: oversized, reason: kTooLarge },
  { name: "lists nested past the native reader's 128 levels", file: textFile(nestedProfile(129), "deep.json"), reason: kTooDeep },
  { name: "a 100,000-deep array", file: textFile(nestedProfile(100_000), "bomb.json"), reason: kTooDeep },
];

describe("play panel profile file", () => {
  it.each([
    { name: "a named profile", document: kProfile, shown: "Profile: Ranked", payload: { config: kProfile, globalSettings: kProfile.globalSettings } },
    { name: "a profile without a name", document: { scenes: [] }, shown: "Profile: Untitled profile", payload: { config: { scenes: [] } } },
    {
      name: "a profile with a blank name",
      document: { name: " ", scenes: [] },
      shown: "Profile: Untitled profile",
      payload: { config: { name: " ", scenes: [] } },
    },
  ])("$name is judged by the decoder and shown with its file's name", async ({ document, shown: expected, payload }) => {
    const { double } = await mount([kAccessory], { runtime_engine_load: decoder });
    await press("s");
    expect(shown("play-profile-file")).toBe("No file chosen");
    await chooseFile(JSON.stringify(document), "ranked.json");
    expect(double.callsOf("runtime_engine_load")).toEqual([{ payload }]);
    expect(shown("play-profile")).toBe(expected);
    expect(shown("play-profile-file")).toBe("ranked.json");
    expect(shown("play-profile-refused")).toBeNull();
    expect(enabled()).toEqual(["g", "x"]);
  });

  it.each([
    { name: "text that is no JSON", file: textFile("{scenes: []", "notes.json"), reason: jsonError("{scenes: []") },
    { name: "an empty file", file: textFile("", "empty.json"), reason: jsonError("") },
    { name: "scenes that are no list", file: textFile('{"name": "X", "scenes": {}}'), reason: kNotProfile },
    { name: "a list at the top", file: textFile('[{"scenes": []}]'), reason: kNotProfile },
    { name: "null", file: textFile("null"), reason: kNotProfile },
    {
      name: "a document the decoder refuses",
      file: textFile('{"name": "Bad", "scenes": [5]}', "bad.json"),
      reason: "Vokta cannot read the value in scene 1 (invalid type: integer `5`, expected struct Scene)",
    },
    { name: "a file that cannot be read", file: unreadable, reason: "The file could not be read." },
    ...kPastLimits,
  ])("$name is refused with its reason and leaves the profile in force", async ({ file, reason }) => {
    await mount([kAccessory], { runtime_engine_load: decoder });
    await press("s");
    const refused = `${file.name} was not loaded: ${reason}`;

    await choose(file);
    expect([shown("play-profile-refused"), shown("play-profile"), shown("play-profile-file")]).toEqual([refused, null, "No file chosen"]);
    expect(enabled()).toEqual(["x"]);

    await chooseFile(JSON.stringify(kProfile), "ranked.json");
    expect([shown("play-profile-refused"), shown("play-profile"), shown("play-profile-file")]).toEqual([null, "Profile: Ranked", "ranked.json"]);

    await choose(file);
    expect([shown("play-profile-refused"), shown("play-profile"), shown("play-profile-file")]).toEqual([refused, "Profile: Ranked", "ranked.json"]);
    expect(enabled()).toEqual(["g", "x"]);
  });

  it.each(kPastLimits)("$name never reaches the engine's decoder", async ({ file }) => {
    const { double } = await mount([kAccessory], { runtime_engine_load: decoder });
    await press("s");
    await choose(file);
    expect(double.callsOf("runtime_engine_load")).toEqual([]);
  });

  it("takes lists nested as deep as the native reader takes", async () => {
    const { double } = await mount([kAccessory], { runtime_engine_load: decoder });
    await press("s");
    await chooseFile(nestedProfile(128), "deep.json");
    expect(double.callsOf("runtime_engine_load")).toHaveLength(1);
    expect(shown("play-profile")).toBe("Profile: Deep");
  });

  // The decoder's own message after the place in the profile it refers to.
  it.each([
    {
      name: "a bad name in the second scene",
      document: {
        name: "Bad",
        scenes: [
          { name: "Main", mappings: [] },
          { name: 5, mappings: [] },
        ],
      },
      answer: "engine_bad_payload: invalid type: integer `5`, expected a string",
      en: "bad.json was not loaded: Vokta cannot read the value in scene 2, field `name` (invalid type: integer `5`, expected a string)",
      zh: "未载入 bad.json：Vokta 无法读取第 2 个场景，字段 `name` 的值（invalid type: integer `5`, expected a string）",
    },
    {
      name: "a named scene's mappings that are no list",
      document: { name: "Bad", scenes: [{ name: "Night", mappings: { a: 1 } }] },
      answer: "engine_bad_payload: invalid type: map, expected a sequence",
      en: "bad.json was not loaded: Vokta cannot read the value in scene 1 “Night”, field `mappings` (invalid type: map, expected a sequence)",
      zh: "未载入 bad.json：Vokta 无法读取第 1 个场景“Night”，字段 `mappings` 的值（invalid type: map, expected a sequence）",
    },
    {
      name: "a global setting of a wrong type",
      document: { name: "Bad", scenes: [], globalSettings: { targetPlatform: 5 } },
      answer: "engine_bad_payload: invalid type: integer `5`, expected a string",
      en: "bad.json was not loaded: Vokta cannot read the value in field `globalSettings.targetPlatform` (invalid type: integer `5`, expected a string)",
      zh: "未载入 bad.json：Vokta 无法读取字段 `globalSettings.targetPlatform` 的值（invalid type: integer `5`, expected a string）",
    },
    {
      name: "a refusal without a place",
      document: { name: "Bad", scenes: [] },
      answer: "engine_bad_payload: payload of 4194305 bytes is over the 4194304-byte limit",
      en: "bad.json was not loaded: Vokta cannot read this profile (payload of 4194305 bytes is over the 4194304-byte limit)",
      zh: "未载入 bad.json：Vokta 无法读取此配置（payload of 4194305 bytes is over the 4194304-byte limit）",
    },
  ])("$name is told as a sentence that names where it is, in both languages", async ({ document, answer, en, zh }) => {
    await mount([kAccessory], { runtime_engine_load: fail(answer) });
    try {
      for (const [language, expected] of [
        ["en", en],
        ["zh-Hans", zh],
      ]) {
        await act(async () => void (await i18next.changeLanguage(language)));
        await chooseFile(JSON.stringify(document), "bad.json");
        expect(shown("play-profile-refused")).toBe(expected);
      }
    } finally {
      await act(async () => void (await i18next.changeLanguage("en")));
    }
  });

  it("a profile chosen while playing goes to the running engine", async () => {
    const { double } = await mount([kAccessory]);
    await chooseFile(JSON.stringify(kProfile), "ranked.json");
    await press("s");
    await press("g");
    await chooseFile(JSON.stringify(kCasual), "casual.json");
    expect(double.callsOf("runtime_engine_load").at(-1)).toEqual({ payload: { config: kCasual } });
    expect([shown("play-profile"), shown("play-profile-file"), status()]).toEqual(["Profile: Casual", "casual.json", "Playing"]);
  });

  it("Play waits while a choice is judged, and the latest choice's outcome is kept", async () => {
    const answers: Array<() => void> = [];
    await mount([kAccessory], {
      runtime_engine_load: () => new Promise((_, reject) => answers.push(() => reject("engine_not_running"))),
    });
    await press("s");
    pickFile(textFile(JSON.stringify(kProfile), "ranked.json"));
    await waitFor(() => expect(answers).toHaveLength(1));
    await act(async () => answers[0]!());
    await waitFor(() => expect(shown("play-profile")).toBe("Profile: Ranked"));
    expect(enabled()).toEqual(["g", "x"]);
    pickFile(textFile(JSON.stringify({ name: "Slow", scenes: [] }), "slow.json"));
    pickFile(textFile(JSON.stringify(kCasual), "casual.json"));
    await waitFor(() => expect(answers).toHaveLength(3));
    expect(enabled()).toEqual(["x"]);
    await act(async () => answers[2]!());
    await act(async () => answers[1]!());
    await settle();
    expect([shown("play-profile"), shown("play-profile-file")]).toEqual(["Profile: Casual", "casual.json"]);
    expect(enabled()).toEqual(["g", "x"]);
  });

  it("Play loads the profile chosen while its first steps ran", async () => {
    let openWindow: (() => void) | undefined;
    let engine = false;
    const { double } = await mount([kAccessory], {
      mapping_window_open: () => new Promise<null>((resolve) => (openWindow = () => resolve(null))),
      runtime_engine_start: () => ((engine = true), null),
      runtime_engine_load: (args) => (engine ? null : decoder(args)),
    });
    await chooseFile(JSON.stringify(kProfile), "ranked.json");
    await press("s");
    await press("g");
    await chooseFile(JSON.stringify(kCasual), "casual.json");
    await act(async () => openWindow?.());
    await settle();
    expect(double.callsOf("runtime_engine_load").at(-1)).toEqual({ payload: { config: kCasual } });
    expect([shown("play-profile"), status()]).toEqual(["Profile: Casual", "Playing"]);
  });
});

describe("play panel errors", () => {
  it.each([
    { name: "a text", thrown: "hid_session_running", shown: "Error: hid_session_running" },
    {
      name: "a text that is no code",
      thrown: "invalid args for command `hid_session_start`: missing field `args`",
      shown: "Error: invalid args for command `hid_session_start`: missing field `args`",
    },
    { name: "the USB layer's kind", thrown: { kind: "busy", message: "Resource busy", native_code: -6 }, shown: "Error: busy" },
    { name: "an object's code", thrown: { code: "hid_open_failed", message: "M" }, shown: "Error: hid_open_failed" },
    { name: "an object's message", thrown: { message: "no interface" }, shown: "Error: no interface" },
    { name: "an error's message", thrown: new Error("bridge_missing"), shown: "Error: bridge_missing" },
    { name: "anything else as JSON", thrown: 42, shown: "Error: 42" },
  ])("a refused session start shows $name and leaves no session", async ({ thrown, shown }) => {
    await mount([kAccessory], { hid_session_start: fail(thrown) });
    await press("s");
    expect(status()).toBe(shown);
    expect(enabled()).toEqual(["s"]);
  });

  it("a refused activation starts no session", async () => {
    const { double } = await mount([kPlain], { activate_aoa: fail("no device with platform_id usb:1-2") });
    await press("s");
    expect(double.callsOf("hid_session_start")).toEqual([]);
    expect(status()).toBe("Error: no device with platform_id usb:1-2");
  });
});

describe("play panel and the mapping window", () => {
  // runtime_engine_stop fails throughout: the window's end ignores that failure, Stop shows it.
  it.each([
    { name: "destroyed while playing returns to Idle", keys: ["s", "g"], payload: { event: "destroyed" }, eventStops: 1, status: "Idle" },
    { name: "destroyed with a session returns to Idle", keys: ["s"], payload: { event: "destroyed" }, eventStops: 1, status: "Idle" },
    { name: "another window event changes nothing", keys: ["s", "g"], payload: { event: "created" }, eventStops: 0, status: "Playing" },
    {
      name: "destroyed after Stop keeps Stop's outcome",
      keys: ["s", "g", "x"],
      payload: { event: "destroyed" },
      eventStops: 0,
      status: "Error: engine_not_running",
    },
    { name: "destroyed without a session changes nothing", keys: [], payload: { event: "destroyed" }, eventStops: 0, status: "Idle" },
  ])("$name", async ({ keys, payload, eventStops, status: expected }) => {
    const { double } = await mount([kAccessory], { runtime_engine_stop: fail("engine_not_running") });
    await chooseFile(JSON.stringify(kProfile));
    for (const key of keys) await press(key);
    const before = double.callsOf("runtime_engine_stop").length;
    await act(async () => double.fire("vokta://mapping-window", payload, "main"));
    await settle();
    expect(double.callsOf("runtime_engine_stop").length - before).toBe(eventStops);
    expect(status()).toBe(expected);
    expect(double.callsOf("hid_session_stop")).toHaveLength(keys.includes("x") ? 1 : 0);
  });

  it("a sequence cut short by the window going away does not report playing", async () => {
    let openWindow: (() => void) | undefined;
    const { double } = await mount([kAccessory], {
      mapping_window_open: () => new Promise<null>((resolve) => (openWindow = () => resolve(null))),
    });
    await chooseFile(JSON.stringify(kProfile));
    const loads = double.callsOf("runtime_engine_load").length;
    await press("s");
    await press("g");
    await act(async () => double.fire("vokta://mapping-window", { event: "destroyed" }, "main"));
    await act(async () => openWindow?.());
    await settle();
    expect(double.callsOf("runtime_engine_load")).toHaveLength(loads);
    expect(status()).toBe("Idle");
    expect(enabled()).toEqual(["s"]);
  });
});

const kOther: PhoneInfo = { name: "Galaxy S23", platformId: "usb:2-1", vid: 0x04e8, pid: 0x6860, serial: "B2" };
const kOtherAccessory: PhoneInfo = { name: "Galaxy S23", platformId: "usb:2-4", vid: 0x18d1, pid: 0x2d01, serial: "B2" };

const phoneChoice = () => screen.getByTestId<HTMLSelectElement>("play-phone-choice");
const choosePhone = (platformId: string) => fireEvent.change(phoneChoice(), { target: { value: platformId } });
// The phone the panel works with, as it shows it.
const chosenPhone = () => {
  const choice = screen.queryByTestId<HTMLSelectElement>("play-phone-choice");
  return choice ? (choice.selectedOptions[0]?.textContent ?? null) : screen.getByTestId("play-phone").textContent;
};
const listPhones = async (double: BridgeDouble, phones: PhoneInfo[]) => {
  await act(async () => double.fire("vokta://device", snapshotOf(phones)));
  await settle();
};

describe("play panel phone choice", () => {
  it("lists every phone, starts with the first and starts the session on the one chosen", async () => {
    const { double } = await mount([kPlain, kOther], { activate_aoa: () => "usb:2-4" });
    expect([...phoneChoice().options].map((o) => o.textContent)).toEqual(["Pixel 8 · usb:1-2", "Galaxy S23 · usb:2-1"]);
    expect(chosenPhone()).toBe("Pixel 8 · usb:1-2");
    choosePhone("usb:2-1");
    await press("s");
    expect(playCalls(double)).toEqual([
      ["activate_aoa", { args: { platformId: "usb:2-1" } }],
      ["hid_session_start", kSessionArgs("usb:2-4")],
    ]);
  });

  it("remembers the choice while the phone stays listed, across a visit to another view, and forgets it once it is gone", async () => {
    const { double } = await mount([kPlain, kOther]);
    choosePhone("usb:2-1");
    await listPhones(double, [kAccessory, kPlain, kOther]);
    expect(chosenPhone()).toBe("Galaxy S23 · usb:2-1");
    fireEvent.click(screen.getByTestId("nav-library"));
    fireEvent.click(screen.getByTestId("nav-home"));
    expect(chosenPhone()).toBe("Galaxy S23 · usb:2-1");
    await listPhones(double, [kPlain]);
    expect(chosenPhone()).toBe("Pixel 8 · usb:1-2");
    await listPhones(double, [kPlain, kOther]);
    expect(chosenPhone()).toBe("Pixel 8 · usb:1-2");
  });

  it("without an id in the activation answer takes the chosen phone's accessory, not one listed before", async () => {
    const { double } = await mount([kAccessory, kOther], { activate_aoa: () => null });
    choosePhone("usb:2-1");
    await press("s");
    await listPhones(double, [kAccessory]);
    expect(double.callsOf("hid_session_start")).toEqual([]);
    await listPhones(double, [kAccessory, kOtherAccessory]);
    expect(double.callsOf("hid_session_start")).toEqual([kSessionArgs("usb:2-4")]);
    expect([status(), chosenPhone(), phoneChoice().disabled]).toEqual(["Session running", "Galaxy S23 · usb:2-4", true]);
    await press("x");
    expect([chosenPhone(), phoneChoice().disabled]).toEqual(["Galaxy S23 · usb:2-4", false]);
  });

  it("has an access key no other control on Home has, and a label", async () => {
    await mount([kPlain, kOther]);
    const keys = [...document.querySelectorAll("[accesskey]")].map((e) => e.getAttribute("accesskey"));
    expect(keys.filter((key, i) => keys.indexOf(key) !== i)).toEqual([]);
    expect([phoneChoice().accessKey, phoneChoice().labels?.[0]?.textContent]).toEqual(["f", "Phone"]);
  });
});

describe("play panel controls", () => {
  it.each([
    { name: "no phone", phones: [], keys: [], phone: "No phone connected", enabled: [] },
    { name: "a phone", phones: [kPlain], keys: [], phone: "Pixel 8 · usb:1-2", enabled: ["s"] },
    { name: "a session without a profile", phones: [kAccessory], keys: ["s"], phone: "Pixel 8 · usb:1-7", enabled: ["x"] },
  ])("with $name", async ({ phones, keys, phone, enabled: expected }) => {
    await mount(phones);
    for (const key of keys) await press(key);
    expect(screen.getByTestId("play-phone").textContent).toBe(phone);
    expect(enabled()).toEqual(expected);
  });

  it("reaches every control by its access key", async () => {
    await mount([kPlain]);
    const panel = screen.getByTestId("play-panel");
    const keyed = [...panel.querySelectorAll("[accesskey]")].map((e) => [e.getAttribute("accesskey"), e.tagName]);
    expect(keyed).toEqual([
      ["s", "BUTTON"],
      ["p", "INPUT"],
      ["g", "BUTTON"],
      ["x", "BUTTON"],
    ]);
    expect(["s", "g", "x"].map((key) => control(key).textContent)).toEqual(["Start session", "Play", "Stop"]);
    const input = control("p") as HTMLInputElement;
    expect([input.type, input.accept, input.labels?.[0]?.textContent]).toEqual(["file", ".json,application/json", "Profile…"]);
  });

  it("keeps the session across a visit to another view", async () => {
    await mount([kAccessory]);
    await chooseFile(JSON.stringify(kProfile));
    await press("s");
    fireEvent.click(screen.getByTestId("nav-library"));
    expect(screen.queryByTestId("play-panel")).toBeNull();
    fireEvent.click(screen.getByTestId("nav-home"));
    expect(status()).toBe("Session running");
    expect(screen.getByTestId("play-profile").textContent).toBe("Profile: Ranked");
    expect(enabled()).toEqual(["g", "x"]);
  });
});

const kBridgePort = "/dev/ttyUSB0";
const bridgeProbe = (status: string, port: string | null = kBridgePort) => ({ status, port, profile: "ios", boardId: "A0B1C2D3E4F5" });
const kBridgeSession = {
  args: { deviceSelector: kBridgePort, devices: ["keyboard", "mouse", "touch"], transport: { kind: "serial", port: kBridgePort } },
};

// Mounts the panel, then sets the connection over what the frame's own choice wrote from the
// table's (empty) port list.
async function mountOn(connection: Partial<ConnectionState>, phones: PhoneInfo[], language = "en") {
  const view = await mount(phones, { activate_aoa: () => "usb:1-9" });
  await settle();
  act(() => connectionStore.set(connection));
  await act(async () => void (await i18next.changeLanguage(language)));
  await settle();
  return view;
}

describe("play panel output", () => {
  it.each<{ name: string; connection: Partial<ConnectionState>; phones: PhoneInfo[]; language?: string; calls: unknown[]; shown: string; status: string }>([
    {
      name: "a ready bridge starts a serial session on the probe's port, with no phone on USB",
      connection: { effectiveMethod: "esp32", serialPort: null, esp32Probe: bridgeProbe("ready") },
      phones: [],
      calls: [["hid_session_start", kBridgeSession]],
      shown: "Plays on the DI Dozavo bridge · /dev/ttyUSB0",
      status: "Session running",
    },
    {
      name: "the bridge's chosen port wins over a phone on USB, and no activation runs",
      connection: { effectiveMethod: "esp32", serialPort: kBridgePort, esp32Probe: null },
      phones: [kPlain],
      language: "zh-Hans",
      calls: [["hid_session_start", kBridgeSession]],
      shown: "通过 VT 桥接器 · /dev/ttyUSB0 运行",
      status: "会话运行中",
    },
    {
      name: "the cable to a phone runs as before",
      connection: { effectiveMethod: "aoa", serialPort: kBridgePort, esp32Probe: bridgeProbe("ready") },
      phones: [kPlain],
      calls: [
        ["activate_aoa", { args: { platformId: "usb:1-2" } }],
        ["hid_session_start", kSessionArgs("usb:1-9")],
      ],
      shown: "Pixel 8 · usb:1-2",
      status: "Session running",
    },
    {
      name: "the bridge chosen with no port known cannot start",
      connection: { effectiveMethod: "esp32", serialPort: null, esp32Probe: null },
      phones: [kPlain],
      calls: [],
      shown: "The DI Dozavo bridge is chosen but no port of it is ready: pick its port on the USB screen or wait until the probe answers",
      status: "Idle",
    },
    {
      name: "the bridge whose probe is not ready cannot start",
      connection: { effectiveMethod: "esp32", serialPort: null, esp32Probe: bridgeProbe("error") },
      phones: [],
      language: "zh-Hans",
      calls: [],
      shown: "已选择 VT 桥接器，但它还没有就绪的端口：请在 USB 页面选择它的端口，或等待探测回答",
      status: "空闲",
    },
  ])("$name", async ({ connection, phones, language, calls, shown: expected, status: expectedStatus }) => {
    const { double } = await mountOn(connection, phones, language);
    expect(shown("play-phone")).toBe(expected);
    expect(control("s").disabled).toBe(calls.length === 0);
    await press("s");
    expect(playCalls(double)).toEqual(calls);
    expect(status()).toBe(expectedStatus);
    await act(async () => void (await i18next.changeLanguage("en")));
  });

  it("the mapping window is told it stands for the bridge", async () => {
    await mountOn({ effectiveMethod: "esp32", serialPort: null, esp32Probe: bridgeProbe("ready") }, []);
    await chooseFile(JSON.stringify(kProfile));
    await press("s");
    await press("g");
    expect(status()).toBe("Playing");
    expect(readMappingHandover().phone).toBe("the phone behind the DI Dozavo bridge (/dev/ttyUSB0)");
  });
});
