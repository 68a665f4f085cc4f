import { describe, expect, it } from "vitest";
import {
  groupCode,
  hideRedeemed,
  normaliseShareCode,
  readHiddenRedeemed,
  readPlatforms,
  rememberPlatform,
  templateCompatible,
  templatePictures,
} from "./libraryRules";
import { kDefaultGlobalSettings, newDocument } from "../profile/profileModel";

describe("share codes", () => {
  it.each([
    ["AB3D-EF4G-HJ5K", "ab3def4ghj5k"],
    ["  ab3d ef4g hj5k  extra", "ab3def4ghj5k"],
    ["i l o 0 1 ab3d", "ab3d"],
    ["ILO01abcdefghjkmnpq", "abcdefghjkmn"],
    ["中文ab", "ab"],
  ])("%j is redeemed as %j", (typed, code) => {
    expect(normaliseShareCode(typed)).toBe(code);
  });

  it("is shown in groups of four", () => {
    expect(groupCode("ab3def4ghj5k")).toBe("ab3d-ef4g-hj5k");
    expect(groupCode("ab3de")).toBe("ab3d-e");
  });

  it("hides redeemed codes across restarts and reads a broken list as empty", () => {
    hideRedeemed("ab3def4ghj5k");
    hideRedeemed("ab3def4ghj5k");
    expect(localStorage.getItem("vokta.share.redeemed.hidden")).toBe('["ab3def4ghj5k"]');
    localStorage.setItem("vokta.share.redeemed.hidden", '["x", 3, null]');
    expect(readHiddenRedeemed()).toEqual(["x"]);
    localStorage.setItem("vokta.share.redeemed.hidden", "{");
    expect(readHiddenRedeemed()).toEqual([]);
  });
});

describe("profiles", () => {
  it("makes the new document of the wizard and of a local profile", () => {
    const wizard = (channels: string[], targetPlatform: string, baseMapIds: string[]) =>
      newDocument({
        name: "Ranked",
        channels,
        globalSettings: { ...kDefaultGlobalSettings, targetPlatform },
        scene: { id: "uuid-1", name: "Default", baseMapIds },
      });
    expect(wizard(["keyboard", "pad"], "ios", ["m1", "m2"])).toEqual({
      schemaVersion: "1.0",
      name: "Ranked",
      channels: ["keyboard", "pad"],
      globalSettings: {
        keyboardDefaultMode: "mapping",
        keyboardToggleHotkey: "KEYCODE_F11",
        mouseDefaultMode: "mapping",
        mouseToggleHotkey: "KEYCODE_F12",
        cursorMode: "app",
        cursorSensitivity: 1,
        passthroughSensitivity: 1,
        mouseReportRateCap: 1000,
        screenOrientation: "landscapeRight",
        rotateHotkey: "KEYCODE_F10",
        enableRandomOffset: false,
        randomOffset: 0.5,
        targetPlatform: "ios",
      },
      scenes: [{ id: "uuid-1", name: "Default", baseMapIds: ["m1", "m2"], defaultBaseMapId: "m1", mappings: [] }],
    });
    expect(wizard(["mouse"], "android", []).scenes).toEqual([{ id: "uuid-1", name: "Default", baseMapIds: [], defaultBaseMapId: null, mappings: [] }]);
    expect(newDocument({ profileId: "p1", name: "Mine", scene: { id: "s1", name: "Main" } })).toEqual({
      schemaVersion: "1.0",
      profileId: "p1",
      name: "Mine",
      channels: ["pad", "keyboard", "mouse"],
      globalSettings: { enableRandomOffset: false, randomOffset: 0.5, targetPlatform: "android" },
      scenes: [{ id: "s1", name: "Main", mappings: [], baseMapIds: [], defaultBaseMapId: null }],
    });
  });

  it("remembers each profile's platform as ios or android", () => {
    rememberPlatform("a", "ios");
    rememberPlatform("b", "harmony");
    expect(readPlatforms()).toEqual({ a: "ios", b: "android" });
  });

  it.each([
    ["0.10.3100", null, true],
    ["0.10.3100", "0.10.3100", true],
    ["0.10.3100", "0.10.3200", false],
    ["0.10.3100", "latest", false],
  ])("app %s and template minimum %s: compatible %s", (app, minimum, compatible) => {
    expect(templateCompatible(app, minimum)).toBe(compatible);
  });

  it("shows a template's guide pictures first, each once, only with an address", () => {
    const asset = (assetKey: string, url: string | null = `https://cdn/${assetKey}`) => ({
      assetKey,
      contentType: "image/png",
      width: 1,
      height: 1,
      thumbnailUrl: url,
      originalUrl: null,
    });
    const pictures = templatePictures({
      previewConfigData: {
        scenes: [{ guideImageTemplates: [{ guideAssetKeys: ["g2"] }], guideImages: [{ guideAssetId: "g1" }] }, { guideImages: [{ guideAssetKey: "gone" }] }],
      },
      assets: [asset("a"), asset("g1"), asset("b", null), asset("g2"), asset("a")],
    });
    expect(pictures.map((p) => p.assetKey)).toEqual(["g1", "g2", "a"]);
  });
});
