import { describe, expect, it } from "vitest";
import { applyIosCheckEvent, iosMajor, kInitialIosCheck, type IosCheckState } from "./iosCheckRules";

const own = "a".repeat(32);
const event = (payload: string, token = own) => ({ payload, token });
const run = (payloads: string[], start: IosCheckState = kInitialIosCheck) =>
  payloads.reduce((state, payload) => applyIosCheckEvent(state, event(payload), own), start);

const env = (fields: Record<string, unknown>) => JSON.stringify({ kind: "env", ua: "x", platform: "iPhone", maxTouchPoints: 5, dpr: 3, ...fields });

describe("iOS check payloads", () => {
  it.each([
    [{ deviceGuide: "iphone", iosVersion: "17.5", screenW: 390, screenH: 844 }, "iPhone", true, { width: 390, height: 844 }],
    [{ deviceGuide: "ipad", iosVersion: "18.0", screenW: 1024, screenH: 1366 }, "iPad", false, { width: 1024, height: 1366 }],
    [{ deviceGuide: "unknown", iosVersion: null, screenW: 0, screenH: 0 }, null, false, { width: 0, height: 0 }],
    [{ deviceGuide: "iphone", iosVersion: "eighteen", screenW: "390" }, "iPhone", false, null],
  ])("env %j", (fields, device, oldIos, screen) => {
    const state = run([env(fields)]);
    expect(state.device).toBe(device);
    expect(state.oldIos).toBe(oldIos);
    expect(state.screen).toEqual(screen);
  });

  it("remembers the device guide a later report leaves out", () => {
    const state = run([env({ deviceGuide: "ipad" }), env({ deviceGuide: 7 })]);
    expect(state.deviceGuide).toBe("ipad");
    expect(state.device).toBeNull();
  });

  it("ticks one and two touches and keeps the highest count seen", () => {
    const touch = (kind: string, count: number) => JSON.stringify({ kind, count, points: [] });
    let state = run([touch("touchstart", 1)]);
    expect([state.oneTouch, state.twoTouches, state.mostTouches]).toEqual([true, false, 1]);
    state = run([touch("touchmove", 3), touch("touchend", 0)], state);
    expect([state.oneTouch, state.twoTouches, state.mostTouches]).toEqual([true, true, 3]);
    expect(run([touch("touchcancel", 0)]).oneTouch).toBe(false);
  });

  it("ticks keys and pointer moves", () => {
    const state = run([JSON.stringify({ kind: "key", key: "a", code: "KeyA" }), JSON.stringify({ kind: "pointer", x: 1, y: 2 })]);
    expect([state.keySeen, state.pointerSeen]).toEqual([true, true]);
  });

  it("ignores what is not its own JSON object report", () => {
    const ignored = [
      applyIosCheckEvent(kInitialIosCheck, event(JSON.stringify({ kind: "key" }), "b".repeat(32)), own),
      applyIosCheckEvent(kInitialIosCheck, event(JSON.stringify({ kind: "key" })), null),
      applyIosCheckEvent(kInitialIosCheck, { token: own, payload: { kind: "key" } }, own),
      applyIosCheckEvent(kInitialIosCheck, null, own),
      run(["not json", "[1,2]", '"key"', JSON.stringify({ kind: "<img src=x>" }), ""]),
    ];
    for (const state of ignored) expect(state).toBe(kInitialIosCheck);
  });

  it.each([
    ["17.5", 17],
    ["18", 18],
    ["18.1.2", null],
    ["", null],
    ["v18", null],
  ])("major of %s", (text, major) => {
    expect(iosMajor(text)).toBe(major);
  });
});
