import i18next from "i18next";
import { describe, expect, it, vi } from "vitest";
import { en } from "./en";
import { cloudLanguage, setLanguage, setupLanguage, toSupportedLanguage, currentLanguage } from "./index";
import { zhHans } from "./zhHans";

function systemLanguages(list: string[]) {
  vi.spyOn(navigator, "languages", "get").mockReturnValue(list);
  vi.spyOn(navigator, "language", "get").mockReturnValue(list[0] ?? "");
}

describe("language", () => {
  it.each([
    ["zh-TW", "en"],
    ["zh-HK", "en"],
    ["zh-Hant", "en"],
    ["zh-Hant-TW", "en"],
    ["zh", "zh-Hans"],
    ["zh-CN", "zh-Hans"],
    ["ZH-hans", "zh-Hans"],
    ["fr-FR", "en"],
    ["", "en"],
  ])("%s is offered as %s", (code, expected) => {
    expect(toSupportedLanguage(code)).toBe(expected);
  });

  it.each([
    { system: ["zh-TW"], language: "en" },
    { system: ["zh-CN"], language: "zh-Hans" },
    { system: ["zh"], language: "zh-Hans" },
    { system: ["fr-FR"], language: "en" },
  ])("with no stored choice and system $system the interface is $language", async ({ system, language }) => {
    systemLanguages(system);
    const instance = await setupLanguage(i18next.createInstance());
    expect(currentLanguage(instance)).toBe(language);
    expect(localStorage.getItem("vokta.language")).toBe(language);
  });

  it("prefers the stored choice and stores a new one", async () => {
    systemLanguages(["en-US"]);
    localStorage.setItem("vokta.language", "zh-Hans");
    const instance = await setupLanguage(i18next.createInstance());
    expect(instance.t("nav:library")).toBe("配置库");
    await setLanguage("en", instance);
    expect(instance.t("nav:library")).toBe("Profiles");
    expect(localStorage.getItem("vokta.language")).toBe("en");
  });

  it("gives commands the cloud form of the language", () => {
    expect(cloudLanguage("zh-Hans")).toBe("zh-CN");
    expect(cloudLanguage("en")).toBe("en-US");
  });

  it("has the same keys in both tables", () => {
    const keys = (table: object, prefix = ""): string[] =>
      Object.entries(table).flatMap(([k, v]) => (typeof v === "object" ? keys(v, `${prefix}${k}.`) : [`${prefix}${k}`]));
    expect(keys(zhHans)).toEqual(keys(en));
  });
});
