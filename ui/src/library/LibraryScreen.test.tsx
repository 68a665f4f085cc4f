import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next } from "../i18n";
import type { CommandHandler } from "../testing/bridgeDouble";
import { renderShell, settle } from "../testing/renderShell";

const anonymous = { identityType: "anonymous", subjectId: "anon", user: null, expiresAt: null, mergeStatus: null };
const profile = (id: string) => ({
  id,
  name: `Profile ${id}`,
  channels: ["keyboard"],
  currentVersion: 2,
  currentVersionId: "v",
  configSchemaVersion: "1.0",
  minClientVersion: null,
  createdAt: null,
  updatedAt: "2026-01-01T00:00:00Z",
});
const code = (n: number) => ({
  code: `abcdefghjkm${n}`,
  codeGrouped: "",
  title: "t",
  sourceProfileId: "p1",
  sourceProfileName: "Profile p1",
  status: "active",
  redeemCount: n,
  createdAt: null,
  updatedAt: null,
});

async function openLibrary(table: Parameters<typeof renderShell>[0] = {}) {
  const view = await renderShell({
    session_ensure: () => anonymous,
    profiles_list: () => [profile("p1")],
    profile_get: (args) => ({ ...profile(String((args.args as { profileId: string }).profileId)), configData: { scenes: [] } }),
    basemaps_list: () => [],
    profile_templates_list: () => [],
    profile_share_codes_mine: () => [],
    profile_share_codes_redeemed: () => [],
    profile_share_codes_list: () => [],
    ...table,
  });
  fireEvent.click(screen.getByTestId("nav-library"));
  await settle();
  return view;
}

describe("library screen", () => {
  it("redeems only a whole 12-character code, typed in any form", async () => {
    const { double } = await openLibrary({ profile_share_code_redeem: () => ({ ...profile("new"), configData: null }) });
    fireEvent.click(screen.getByTestId("library-new"));
    fireEvent.click(screen.getByTestId("new-from-share"));
    const field = screen.getByTestId("redeem-code") as HTMLInputElement;
    const submit = screen.getByTestId("redeem-submit") as HTMLButtonElement;
    fireEvent.change(field, { target: { value: "AB3D EF4G-HJ5" } });
    expect(field.value).toBe("ab3d-ef4g-hj5");
    expect(submit.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "AB3D-EF4G-HJ5K-IO01-99" } });
    expect(field.value).toBe("ab3d-ef4g-hj5k");
    expect(submit.disabled).toBe(false);
    fireEvent.click(submit);
    await settle();
    expect(double.callsOf("profile_share_code_redeem")).toEqual([{ args: { code: "ab3def4ghj5k", name: "", language: "en-US" } }]);
    // the new profile opens in the editor, active
    expect(screen.getByTestId("view-editor")).toBeTruthy();
    expect(localStorage.getItem("vokta.activeProfileId.anonymous:anon")).toBe("new");
  });

  it.each([
    { listed: 4, canGenerate: true },
    { listed: 5, canGenerate: false },
  ])("with $listed share codes a profile can generate another: $canGenerate", async ({ listed, canGenerate }) => {
    await openLibrary({ profile_share_codes_list: () => Array.from({ length: listed }, (_, i) => code(i + 2)) });
    fireEvent.click(screen.getByTestId("profile-menu-p1"));
    fireEvent.click(screen.getByTestId("profile-share-p1"));
    await settle();
    const dialog = screen.getByTestId("share-dialog");
    expect((within(dialog).getByTestId("share-generate") as HTMLButtonElement).disabled).toBe(!canGenerate);
    expect(within(dialog).queryByTestId("share-limit") !== null).toBe(!canGenerate);
    expect(within(dialog).getByText("abcd-efgh-jkm2")).toBeTruthy();
  });

  it("creates the wizard's profile, with the base-map step only for the pad channel", async () => {
    const { double } = await openLibrary({ profile_create: () => ({ ...profile("made"), configData: null }) });
    fireEvent.click(screen.getByTestId("library-new"));
    fireEvent.click(screen.getByTestId("new-from-scratch"));
    const next = () => fireEvent.click(screen.getByTestId("wizard-next"));
    expect((screen.getByTestId("wizard-next") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId("wizard-name"), { target: { value: "  Ranked " } });
    next();
    fireEvent.click(screen.getByTestId("wizard-channel-pad"));
    fireEvent.click(screen.getByTestId("wizard-channel-mouse"));
    next();
    expect(screen.getByTestId("new-profile-wizard").dataset.step).toBe("review");
    fireEvent.click(screen.getByTestId("wizard-finish"));
    await settle();
    const config = (double.callsOf("profile_create")[0].args as { config: Record<string, unknown> }).config;
    expect(config).toMatchObject({ name: "Ranked", channels: ["keyboard", "mouse"], minClientVersion: "0.10.1101" });
    expect(JSON.parse(localStorage.getItem("vokta.profile.targetPlatformById") ?? "{}")).toEqual({ made: "android" });
  });
});

describe("the cloud out of reach", () => {
  const unreachable = () => {
    throw { code: "network_error", status: null, traceId: null, developerMessage: "Couldn't connect to server" };
  };
  const never = () => new Promise(() => {});

  it.each<{ name: string; table: Record<string, CommandHandler>; reach: string }>([
    { name: "no session", table: { session_ensure: unreachable }, reach: "unreachable" },
    { name: "the list refused by the network", table: { profiles_list: unreachable }, reach: "unreachable" },
    { name: "a slow session", table: { session_ensure: never }, reach: "waiting" },
    { name: "a slow list", table: { profiles_list: never }, reach: "waiting" },
  ])("$name: the library says so instead of an empty list", async ({ table, reach }) => {
    await openLibrary(table);
    expect(screen.getByTestId("cloud-reach").dataset.reach).toBe(reach);
    expect(screen.queryByText("No profiles yet.")).toBeNull();
  });

  it("says on Home and in the library, in both languages, that the service cannot be reached and local files still work", async () => {
    await openLibrary({ session_ensure: unreachable, profiles_list: () => [] });
    expect(screen.getByTestId("cloud-reach").textContent).toBe(
      "The Vokta service cannot be reached, so your cloud profiles and the templates cannot be shown." +
        "Profile files on this computer still work: open one with Profile… on Home.",
    );
    fireEvent.click(screen.getByTestId("nav-home"));
    await settle();
    const home = screen.getByTestId("home-library");
    expect(within(home).getByTestId("cloud-reach").dataset.reach).toBe("unreachable");
    expect(within(home).queryByText("Recent profiles")).toBeNull();
    await act(() => i18next.changeLanguage("zh-Hans"));
    expect(within(home).getByTestId("cloud-reach").textContent).toBe(
      "无法连接 Vokta 服务，因此无法显示你的云端配置和模板。这台电脑上的配置文件仍可使用：在首页用“配置…”打开。",
    );
  });

  it("shows nothing once the lists answered, and the empty text for an empty list", async () => {
    await openLibrary({ profiles_list: () => [] });
    expect(screen.queryByTestId("cloud-reach")).toBeNull();
    expect(screen.getByText("No profiles yet.")).toBeTruthy();
  });
});

describe("the cloud's lists out of reach", () => {
  const unreachable = () => {
    throw { code: "network_error", status: null, traceId: null, developerMessage: "Couldn't connect to server" };
  };
  const never = () => new Promise(() => {});
  const texts = {
    en: { unreachable: "The Vokta service cannot be reached, so this list cannot be shown.", waiting: "Waiting for the Vokta service…" },
    "zh-Hans": { unreachable: "无法连接 Vokta 服务，因此无法显示此列表。", waiting: "正在等待 Vokta 服务…" },
  };
  // Each list as the user reaches it: the place it shows in, and the text of an empty answer.
  const lists: Array<{ list: string; command: string; open: () => Promise<HTMLElement>; empty: [string, string] }> = [
    {
      list: "my share codes",
      command: "profile_share_codes_mine",
      open: async () => screen.getByTestId("my-share-codes"),
      empty: ["No share codes.", "没有分享码。"],
    },
    {
      list: "redeemed codes",
      command: "profile_share_codes_redeemed",
      open: async () => screen.getByTestId("redeemed-codes"),
      empty: ["No redeemed codes.", "没有兑换记录。"],
    },
    {
      list: "a profile's share codes",
      command: "profile_share_codes_list",
      empty: ["No share codes.", "没有分享码。"],
      open: async () => {
        fireEvent.click(screen.getByTestId("profile-menu-p1"));
        fireEvent.click(screen.getByTestId("profile-share-p1"));
        await settle();
        return screen.getByTestId("share-dialog");
      },
    },
    {
      list: "templates",
      command: "profile_templates_list",
      empty: ["No templates.", "没有模板。"],
      open: async () => {
        fireEvent.click(screen.getByTestId("library-new"));
        fireEvent.click(screen.getByTestId("new-from-template"));
        await settle();
        return screen.getByTestId("template-browser");
      },
    },
    {
      list: "Home's templates",
      command: "profile_templates_list",
      empty: ["No templates.", "没有模板。"],
      open: async () => {
        fireEvent.click(screen.getByTestId("nav-home"));
        await settle();
        return screen.getByTestId("home-templates");
      },
    },
    {
      list: "base maps",
      command: "basemaps_list",
      empty: ["No base maps yet.", "还没有底图。"],
      open: async () => {
        fireEvent.click(screen.getByTestId("nav-inbox"));
        await settle();
        return screen.getByTestId("inbox-screen");
      },
    },
  ];
  const cases = lists.flatMap((entry) =>
    (["unreachable", "waiting"] as const).flatMap((reach) => (["en", "zh-Hans"] as const).map((language) => ({ ...entry, reach, language }))),
  );

  it.each(cases)("$list, $reach, in $language: says so instead of the empty text", async ({ command, open, empty, reach, language }) => {
    await openLibrary({ [command]: reach === "unreachable" ? unreachable : never });
    await act(() => i18next.changeLanguage(language));
    const place = await open();
    const notice = within(place).getByTestId("cloud-list-reach");
    expect(notice.dataset.reach).toBe(reach);
    expect(notice.textContent).toBe(texts[language][reach]);
    for (const text of empty) expect(within(place).queryByText(text)).toBeNull();
    await act(() => i18next.changeLanguage("en"));
  });

  it.each(lists)("$list: the empty text once the list answered with nothing, and no notice", async ({ open, empty }) => {
    await openLibrary();
    const place = await open();
    expect(within(place).queryByTestId("cloud-list-reach")).toBeNull();
    expect(within(place).getByText(empty[0])).toBeTruthy();
  });
});
