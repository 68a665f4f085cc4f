import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type BridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { createCloudStores, type CloudStores } from "./CloudProvider";
import { chooseActiveProfile, type ProfileSummary } from "./profileStore";
import { kNoIdentity, type SessionIdentity } from "./sessionStore";
import { kSnoozeKey, offerKind, type AppUpdateInfo } from "./updateStore";
import { compareVersionTexts, minClientVersionOf } from "./versionOrder";

const kNow = Date.parse("2026-03-01T00:00:00Z");
const anonymous = (subjectId = "anon-1"): SessionIdentity => ({ ...kNoIdentity, identityType: "anonymous", subjectId });
const user = (id = 42): SessionIdentity => ({
  ...kNoIdentity,
  identityType: "user",
  subjectId: "s-1",
  user: { id, username: "ga_abcdefgh", email: "a@b.cn", hasPassword: true },
});
const profile = (id: string, updatedAt: string | null): ProfileSummary => ({
  id,
  name: id,
  channels: ["keyboard"],
  currentVersion: 1,
  currentVersionId: null,
  configSchemaVersion: "1.0",
  minClientVersion: null,
  createdAt: null,
  updatedAt,
});
const offer = (versionName: string, force = false): AppUpdateInfo => ({
  versionName,
  url: "https://dl.example/setup.exe",
  size: 1000,
  md5: "0123",
  force,
  contentType: 1,
  notices: "* fixes",
});

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

let double: BridgeDouble;
let stores: CloudStores;

async function start(table: Record<string, CommandHandler>): Promise<void> {
  double = createBridgeDouble("main", {
    app_version: () => "0.10.3100",
    session_bootstrap: () => ({ api: { latestClientVersion: " 0.10.3100 " }, config: {} }),
    session_ensure: () => anonymous(),
    profiles_list: () => [],
    basemaps_list: () => [],
    app_update_check: () => null,
    ...table,
  });
  setBridgeForTesting(double.bridge);
  stores = createCloudStores(() => kNow);
  stores.update.start();
  stores.profiles.start();
  stores.basemaps.start();
  await stores.session.start();
  await settle();
}

beforeEach(() => vi.spyOn(console, "info").mockImplementation(() => {}));
afterEach(() => {
  stores?.session.dispose();
  stores?.update.dispose();
});

describe("session", () => {
  it("starts with the bootstrap, then the ensured identity, each under args with the language", async () => {
    await start({});
    expect(double.calls.filter((c) => c.command.startsWith("session_")).map((c) => [c.command, c.args])).toEqual([
      ["session_bootstrap", { args: { language: "en-US" } }],
      ["session_ensure", { args: { language: "en-US" } }],
    ]);
    expect(stores.session.getState()).toMatchObject({ status: "ready", session: anonymous(), replacedElsewhere: false });
  });

  it("reads a failed ensure as an error and a failed bootstrap as none", async () => {
    await start({ session_bootstrap: () => Promise.reject({ code: "network_error" }), session_ensure: () => Promise.reject({ code: "x" }) });
    expect(stores.session.getState()).toMatchObject({ status: "error", bootstrap: null });
    expect(double.callsOf("profiles_list")).toEqual([]);
  });

  it.each([
    { refreshed: anonymous("anon-2"), stillReplaced: true },
    { refreshed: user(), stillReplaced: false },
  ])("a replaced session empties the identity and refreshes ($refreshed.identityType)", async ({ refreshed, stillReplaced }) => {
    await start({ session_ensure: () => user(7) });
    double.commands.set("session_ensure", () => refreshed);
    double.fire("vokta://session", { type: "somethingElse" });
    await settle();
    expect(stores.session.getState().replacedElsewhere).toBe(false);
    double.fire("vokta://session", { type: "desktopSessionReplaced" });
    expect(stores.session.getState()).toMatchObject({ session: kNoIdentity, replacedElsewhere: true });
    await settle();
    expect(stores.session.getState()).toMatchObject({ session: refreshed, replacedElsewhere: stillReplaced });
    // the new identity reloads the lists
    expect(double.callsOf("profiles_list")).toHaveLength(2);
  });

  it("registers by e-mail with only the given optional fields and clears the replaced mark", async () => {
    await start({ auth_register_email: () => user() });
    await stores.session.registerEmail("a@b.cn", "123456", "", "");
    await stores.session.registerEmail("a@b.cn", "123456", "player_1", "secret123");
    expect(double.callsOf("auth_register_email")).toEqual([
      { args: { email: "a@b.cn", code: "123456", language: "en-US" } },
      { args: { email: "a@b.cn", code: "123456", username: "player_1", password: "secret123", language: "en-US" } },
    ]);
    expect(stores.session.isAuthenticated).toBe(true);
  });
});

describe("update offer", () => {
  it.each([
    { name: "snoozed version", snooze: { versionName: "1.2.0", snoozeUntil: kNow + 1 }, offered: offer("1.2.0"), opens: false },
    { name: "newer version than snoozed", snooze: { versionName: "1.2.0", snoozeUntil: kNow + 1 }, offered: offer("1.2.1"), opens: true },
    { name: "forced while snoozed", snooze: { versionName: "1.2.0", snoozeUntil: kNow + 1 }, offered: offer("1.2.0", true), opens: true },
    { name: "snooze ended", snooze: { versionName: "1.2.0", snoozeUntil: kNow }, offered: offer("1.2.0"), opens: true },
    { name: "unreadable snooze", snooze: { versionName: "1.2.0", snoozeUntil: "later" }, offered: offer("1.2.0"), opens: true },
  ])("at start: $name", async ({ snooze, offered, opens }) => {
    localStorage.setItem(kSnoozeKey, JSON.stringify(snooze));
    await start({ app_update_check: () => offered });
    expect(stores.update.getState().dialogOpen).toBe(opens);
    expect(double.callsOf("app_update_check")).toHaveLength(1);
  });

  it("snoozes the pending version for three days", async () => {
    await start({ app_update_check: () => offer("1.2.0") });
    stores.update.snooze();
    expect(JSON.parse(localStorage.getItem(kSnoozeKey) ?? "")).toEqual({ versionName: "1.2.0", snoozeUntil: kNow + 259_200_000 });
    expect(stores.update.getState().dialogOpen).toBe(false);
  });

  it.each([
    { current: "0.10.3100", newest: "0.10.3200", answered: "0.10.3100", kind: "website" },
    { current: "0.10.3100", newest: "0.10.3200", answered: null, kind: "website" },
    { current: "0.10.3100", newest: "0.10.3200", answered: "beta", kind: "website" },
    { current: "0.10.3100", newest: "0.10.3200", answered: "0.10.3200", kind: "package" },
    { current: "0.10.3100", newest: "0.10.3100", answered: "0.10.3100", kind: "package" },
    { current: "0.10.3100", newest: "x", answered: null, kind: "upToDate" },
    { current: null, newest: "0.10.3200", answered: null, kind: "upToDate" },
  ])("a manual check with $current, newest $newest and package $answered offers $kind", ({ current, newest, answered, kind }) => {
    expect(offerKind(current, newest, answered)).toBe(kind);
  });

  it("opens the website when the cloud's package is older than its newest version, ignoring a snooze otherwise", async () => {
    localStorage.setItem(kSnoozeKey, JSON.stringify({ versionName: "0.10.3300", snoozeUntil: kNow + 1000 }));
    await start({
      session_bootstrap: () => ({ api: { latestClientVersion: "0.10.3200" }, config: { "app.websiteUrl": " https://vokta.example/get " } }),
    });
    double.commands.set("app_update_check", () => offer("0.10.3100"));
    await stores.update.checkNow();
    expect(double.callsOf("plugin:opener|open_url")).toEqual([{ url: "https://vokta.example/get" }]);
    expect(stores.update.getState()).toMatchObject({ checkState: "found", dialogOpen: false, hasUpdate: true });
    double.commands.set("app_update_check", () => offer("0.10.3300"));
    await stores.update.checkNow();
    expect(stores.update.getState()).toMatchObject({ checkState: "found", dialogOpen: true });
  });

  it("follows the download's events and offers a retry after an error", async () => {
    await start({ app_update_check: () => offer("1.2.0"), app_update_download: () => null });
    await stores.update.startDownload();
    expect(double.callsOf("app_update_download")).toEqual([
      { args: { url: "https://dl.example/setup.exe", expectedMd5: "0123", expectedSize: 1000, versionName: "1.2.0" } },
    ]);
    double.fire("vokta://app-update", { kind: "progress", received: 250, total: 0, code: "" });
    expect(stores.update.getState().download).toEqual({ phase: "downloading", received: 250, total: 1000 });
    double.fire("vokta://app-update", { kind: "error", received: 0, total: 0, code: "update_md5_mismatch" });
    expect(stores.update.getState().download).toEqual({ phase: "error", code: "update_md5_mismatch" });
    double.fire("vokta://app-update", { kind: "done", received: 1000, total: 1000, code: "" });
    expect(stores.update.getState().download.phase).toBe("error");
  });
});

describe("version order", () => {
  it.each([
    ["0.10.2", "0.10.10", -1],
    [" 1.2 ", "1.2.0", 0],
    ["2", "1.9.9", 1],
    ["1.2.3.4", "1.2.3", null],
    ["v1.2", "1.2", null],
    ["", "1", null],
  ])("%s against %s is %s", (a, b, order) => {
    const found = compareVersionTexts(a, b);
    expect(found === null ? null : Math.sign(found)).toBe(order);
  });

  const scene = (...types: unknown[]) => ({ id: "s", mappings: types.map((mappingType) => ({ mappingType })) });
  it.each([
    { name: "Macro and Aiming", document: { scenes: [scene("Macro", "Aiming")] }, version: "0.10.3001" },
    { name: "lower-case tap", document: { scenes: [scene("tap")] }, version: "0.10.1101" },
    { name: "Recoil", document: { scenes: [scene("Tap"), scene("Recoil")] }, version: "0.10.2800" },
    { name: "iOS", document: { globalSettings: { targetPlatform: "ios" }, scenes: [scene("Macro")] }, version: "0.10.3000" },
    { name: "nothing", document: { scenes: [] }, version: "0.10.1101" },
    { name: "non-object entries", document: { scenes: [null, { mappings: [1, "x"] }] }, version: "0.10.1101" },
  ])("a document with $name needs $version", ({ document, version }) => {
    expect(minClientVersionOf(document)).toBe(version);
  });

  it.each([["Laser"], [7]])("a document with the mapping type %s is refused and nothing is sent", async (type) => {
    await start({ profile_create: () => profile("p", null) });
    await expect(stores.profiles.create({ name: "x", scenes: [scene("Tap", type)] })).rejects.toThrow(`Unknown mappingType: ${type}`);
    expect(double.callsOf("profile_create")).toEqual([]);
  });

  it("overwrites the minimum client version before a save", async () => {
    await start({ profile_save: () => ({ ...profile("p", null), configData: null }) });
    await stores.profiles.save("p", 3, { name: "x", minClientVersion: "9.9.9", scenes: [scene("FreeLook")] });
    expect(double.callsOf("profile_save")[0]).toEqual({
      args: { profileId: "p", baseVersion: 3, config: { name: "x", minClientVersion: "0.10.3001", scenes: [scene("FreeLook")] }, language: "en-US" },
    });
  });
});

describe("active profile", () => {
  const list = [profile("a", "2026-01-01T00:00:00Z"), profile("b", "2026-02-01T00:00:00Z"), profile("c", "2026-02-01T00:00:00Z"), profile("d", "soon")];
  it.each([
    { current: "a", remembered: "c", chosen: "a" },
    { current: "gone", remembered: "c", chosen: "c" },
    { current: null, remembered: "gone", chosen: "b" },
    { current: null, remembered: null, chosen: "b" },
  ])("current $current, remembered $remembered: $chosen", ({ current, remembered, chosen }) => {
    expect(chooseActiveProfile(list, current, remembered)).toBe(chosen);
  });

  it("is nothing without profiles", () => {
    expect(chooseActiveProfile([], "a", "b")).toBeNull();
    expect(chooseActiveProfile([profile("x", null)], null, null)).toBe("x");
  });

  it("is remembered per identity, and a remembered profile deleted elsewhere gives way to the newest", async () => {
    localStorage.setItem("vokta.activeProfileId.user:42", "gone");
    localStorage.setItem("vokta.activeProfileId.anonymous:anon-1", "a");
    await start({ session_ensure: () => user(42), profiles_list: () => list });
    expect(stores.profiles.getState().activeProfileId).toBe("b");
    expect(localStorage.getItem("vokta.activeProfileId.user:42")).toBe("b");
    double.commands.set("auth_logout", () => anonymous());
    await stores.session.logout();
    await settle();
    expect(stores.profiles.getState().activeProfileId).toBe("b");
  });

  it("takes a new profile as active at the head of the list and chooses again after a delete", async () => {
    await start({
      profiles_list: () => list,
      profile_duplicate: () => ({ ...profile("copy", "2020-01-01T00:00:00Z"), configData: { scenes: [] } }),
      profile_delete: () => null,
    });
    await stores.profiles.duplicate("a");
    expect(stores.profiles.getState().profiles.map((p) => p.id)).toEqual(["copy", "a", "b", "c", "d"]);
    expect(stores.profiles.getState().profiles[0]).not.toHaveProperty("configData");
    expect(localStorage.getItem("vokta.activeProfileId.anonymous:anon-1")).toBe("copy");
    await stores.profiles.remove("copy");
    expect(stores.profiles.getState().activeProfileId).toBe("b");
  });

  it("renames through the stored document, or one made from the profile when it has none", async () => {
    await start({
      profile_get: () => ({ ...profile("p", null), currentVersion: null, configSchemaVersion: "", channels: ["pad"], configData: null }),
      profile_save: () => ({ ...profile("p", null), configData: null }),
    });
    await stores.profiles.rename("p", "New");
    expect(double.callsOf("profile_save")[0]).toEqual({
      args: {
        profileId: "p",
        baseVersion: 1,
        config: { schemaVersion: "1.0", name: "New", channels: ["pad"], scenes: [], minClientVersion: "0.10.1101" },
        language: "en-US",
      },
    });
  });
});

describe("base maps", () => {
  const map = (id: string, source: string, originalFilename: string) => ({ id, source, originalFilename });
  it("keeps guides apart, once each, and files an uploaded guide among them", async () => {
    await start({
      basemaps_list: (args) =>
        (args.args as { source?: string }).source === "guide_generated"
          ? [map("g1", "guide_generated", "x.webp")]
          : [map("m1", "desktop_file", "a.png"), map("g1", "guide_generated", "x.webp"), map("g2", "inbox", "GUIDE-2.png")],
      basemap_upload: () => map("g3", "desktop_file", "Guide-12.webp"),
    });
    expect(double.callsOf("basemaps_list").map((a) => a.args)).toEqual([
      { inbox: false, language: "en-US" },
      { inbox: false, source: "guide_generated", language: "en-US" },
    ]);
    const ids = () => [stores.basemaps.getState().basemaps.map((m) => m.id), stores.basemaps.getState().guideBasemaps.map((m) => m.id)];
    expect(ids()).toEqual([["m1"], ["g1", "g2"]]);
    await stores.basemaps.upload({ name: "Guide-12.webp", arrayBuffer: async () => new Uint8Array([1, 2, 250]).buffer }, "desktop_file");
    expect(double.callsOf("basemap_upload")[0]).toEqual({
      args: { dataBase64: "AQL6", filename: "Guide-12.webp", source: "desktop_file", language: "en-US" },
    });
    expect(ids()).toEqual([["m1"], ["g3", "g1", "g2"]]);
  });

  it("follows phone uploads: notice, error code, and the new base map", async () => {
    await start({});
    double.fire("vokta://lan-upload", { phase: "uploading", token: "t" });
    expect(stores.basemaps.getState().ingestNotice).toEqual({ phase: "uploading" });
    double.fire("vokta://lan-upload", { phase: "error", token: "t" });
    expect(stores.basemaps.getState().ingestNotice).toEqual({ phase: "error", code: null });
    double.fire("vokta://lan-upload", { phase: "done", token: "t", basemap: map("m9", "mobile_qr", "shot.jpg") });
    expect(stores.basemaps.getState()).toMatchObject({ ingestNotice: null, basemaps: [{ id: "m9" }] });
  });

  it("drops a base map only when the delete says it is gone", async () => {
    await start({ basemaps_list: () => [map("m1", "desktop_file", "a.png")], basemap_delete: () => ({ deleted: false, referenceCount: 2 }) });
    expect(await stores.basemaps.remove("m1")).toEqual({ deleted: false, referenceCount: 2 });
    expect(stores.basemaps.getState().basemaps).toHaveLength(1);
    double.commands.set("basemap_delete", () => ({ deleted: true, referenceCount: 0 }));
    await stores.basemaps.remove("m1", true);
    expect(double.callsOf("basemap_delete")[1]).toEqual({ args: { baseMapId: "m1", confirm: true, language: "en-US" } });
    expect(stores.basemaps.getState().basemaps).toEqual([]);
  });
});
