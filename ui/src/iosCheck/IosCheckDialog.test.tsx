import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type BridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { IosCheckDialog, kIosCheckEvent } from "./IosCheckDialog";
import type { IosCheckState } from "./iosCheckRules";

let double: BridgeDouble;
let tokens = 0;

const startTable: Record<string, CommandHandler> = {
  lan_ios_check_start: () => {
    const token = `tok${++tokens}`;
    return {
      url: `http://192.168.1.20:8421/ios-check?t=${token}`,
      bookmarkUrl: "http://192.168.1.20:8421/",
      host: "192.168.1.20",
      port: 8421,
      token,
      qrSvg: '<svg onload="x"></svg>',
      expiresInSeconds: 7200,
      reachable: true,
      generation: 2,
      interfaceId: "eth0",
    };
  },
  lan_ios_check_stop: () => null,
};

async function mount(table: Record<string, CommandHandler> = startTable, onReport?: (s: IosCheckState) => void) {
  double = createBridgeDouble("main", table);
  setBridgeForTesting(double.bridge);
  const closed: string[] = [];
  const view = render(<IosCheckDialog onClose={() => closed.push("closed")} onReport={onReport} />);
  await settle();
  return { ...view, closed };
}

async function report(token: string, payload: unknown) {
  double.fire(kIosCheckEvent, { payload: typeof payload === "string" ? payload : JSON.stringify(payload), token });
  await settle();
}

const line = (name: string) => document.querySelector(`[data-line=${name}]`) as HTMLElement;

beforeEach(async () => {
  tokens = 0;
  await setupLanguage();
  await i18next.changeLanguage("en");
});

describe("iOS check dialog", () => {
  it("shows its session's code as a picture and its address as text", async () => {
    await mount();
    const qr = screen.getByTestId("ios-check-qr") as HTMLImageElement;
    expect(qr.tagName).toBe("IMG");
    expect(qr.src.startsWith("data:image/svg+xml;charset=utf-8,")).toBe(true);
    expect(document.querySelector("[data-testid=ios-check-dialog] svg")).toBeNull();
    expect(screen.getByTestId("ios-check-url").textContent).toBe("http://192.168.1.20:8421/ios-check?t=tok1");
    expect(screen.getByTestId("ios-check-waiting")).toBeTruthy();
  });

  it.each([
    [{ deviceGuide: "iphone", iosVersion: "17.5", screenW: 390, screenH: 844 }, "iPhone · iOS 17.5", "Screen 390 × 844", true],
    [{ deviceGuide: "ipad", iosVersion: "18.1", screenW: 1024, screenH: 1366 }, "iPad · iOS 18.1", "Screen 1024 × 1366", false],
    [{ deviceGuide: "unknown", iosVersion: null }, null, null, false],
    [{ deviceGuide: "iphone", iosVersion: null, screenW: 390, screenH: 844 }, "iPhone · iOS version unknown", "Screen 390 × 844", false],
  ])("reads the env report %j", async (fields, device, screenText, warned) => {
    const seen: IosCheckState[] = [];
    await mount(startTable, (s) => seen.push(s));
    await report("tok1", { kind: "env", ua: "<b>ua</b>", platform: "iPhone", maxTouchPoints: 5, dpr: 3, ...fields });
    expect(screen.queryByTestId("ios-check-device")?.textContent ?? null).toBe(device);
    expect(screen.queryByTestId("ios-check-screen")?.textContent ?? null).toBe(screenText);
    expect(screen.queryByTestId("ios-check-old") !== null).toBe(warned);
    expect(seen.at(-1)?.deviceGuide).toBe(fields.deviceGuide);
  });

  it("ticks its lines from its own token's reports only", async () => {
    await mount();
    await report("someone-else", { kind: "touchstart", count: 2, points: [], changed: [] });
    await report("tok1", "not json");
    expect(["oneTouch", "twoTouches", "pointer", "key"].map((n) => line(n).dataset.seen)).toEqual(["false", "false", "false", "false"]);
    await report("tok1", { kind: "touchstart", count: 1, points: [{ id: 1, x: 3, y: 4 }], changed: [] });
    await report("tok1", { kind: "key", key: "a", code: "KeyA" });
    expect(["oneTouch", "twoTouches", "pointer", "key"].map((n) => line(n).dataset.seen)).toEqual(["true", "false", "false", "true"]);
    await report("tok1", { kind: "touchmove", count: 3, points: [] });
    await report("tok1", { kind: "touchend", count: 0, points: [], changed: [] });
    await report("tok1", { kind: "pointer", x: 1.5, y: 2.5, pointerType: "mouse" });
    expect(["oneTouch", "twoTouches", "pointer", "key"].map((n) => line(n).dataset.seen)).toEqual(["true", "true", "true", "true"]);
    expect(screen.getByTestId("ios-check-most").textContent).toBe("Most fingers at once: 3");
  });

  it("stops its token on a new code and on close, and forgets the old token's reports", async () => {
    const { unmount } = await mount();
    await report("tok1", { kind: "key", key: "a", code: "KeyA" });
    fireEvent.click(screen.getByTestId("ios-check-restart"));
    await settle();
    expect(double.callsOf("lan_ios_check_stop")).toEqual([{ token: "tok1" }]);
    expect(line("key").dataset.seen).toBe("false");
    await report("tok1", { kind: "key", key: "b", code: "KeyB" });
    expect(line("key").dataset.seen).toBe("false");
    await report("tok2", { kind: "key", key: "b", code: "KeyB" });
    expect(line("key").dataset.seen).toBe("true");
    unmount();
    expect(double.callsOf("lan_ios_check_stop")).toEqual([{ token: "tok1" }, { token: "tok2" }]);
  });

  it.each([
    ["no_lan_candidate", "The check could not start: no_lan_candidate"],
    [{ message: "no code" }, "The check could not start: lan_server_unavailable"],
  ])("shows a start failure %j by its code", async (refusal, text) => {
    await mount({ lan_ios_check_start: () => Promise.reject(refusal) });
    expect(screen.getByTestId("ios-check-error").textContent).toBe(text);
    expect(screen.queryByTestId("ios-check-qr")).toBeNull();
  });
});
