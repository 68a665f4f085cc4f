import { describe, expect, it } from "vitest";
import { captureStartArgs, CaptureInputs, MappingCaptureDriver } from "./mappingCapture";

const plain: CaptureInputs = {
  aiming: false,
  mousePassthrough: false,
  cursorSensitivity: 1,
  frame: { x: 10, y: 20, width: 300, height: 200 },
  devicePixelRatio: 1.5,
  reportRateCap: 240,
};

describe("captureStartArgs", () => {
  const cases: Array<[string, Partial<CaptureInputs>, Partial<ReturnType<typeof captureStartArgs>>]> = [
    ["visible cursor", {}, { mode: "state1", motionToWebview: false, flushHz: 240 }],
    ["aiming", { aiming: true }, { mode: "state2", motionToWebview: false }],
    ["passthrough", { mousePassthrough: true, aiming: true }, { mode: "state2", motionToWebview: true }],
    ["scaled cursor", { cursorSensitivity: 0.5 }, { mode: "state2", motionToWebview: true }],
    ["scaled while aiming", { cursorSensitivity: 2, aiming: true }, { mode: "state2", motionToWebview: false }],
    ["rate below the floor", { reportRateCap: 5 }, { flushHz: 30 }],
    ["rate above the cap", { reportRateCap: 8000 }, { flushHz: 1000 }],
    ["unmeasured frame", { frame: null }, { clip: null }],
  ];
  it.each(cases)("%s", (_name, change, expected) => {
    expect(captureStartArgs({ ...plain, ...change })).toMatchObject(expected);
  });

  it("sends the frame in physical pixels", () => {
    expect(captureStartArgs(plain).clip).toEqual({ x: 15, y: 30, width: 450, height: 300 });
  });
});

describe("MappingCaptureDriver", () => {
  function recorder(failStart = false) {
    const calls: Array<[string, unknown]> = [];
    const call = async (command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      if (failStart && command === "mapping_native_capture_start") {
        throw "mapping_window_not_open";
      }
      return null;
    };
    return { calls, driver: new MappingCaptureDriver(call) };
  }

  it("starts again only when an input changes, and uses native events only in state2", async () => {
    const { calls, driver } = recorder();
    await driver.capture(plain);
    await driver.capture(plain);
    expect(driver.usesNativeEvents).toBe(false);
    await driver.capture({ ...plain, aiming: true });
    expect(driver.usesNativeEvents).toBe(true);
    await driver.release();
    expect(driver.usesNativeEvents).toBe(false);
    expect(calls.map(([name]) => name)).toEqual(["mapping_native_capture_start", "mapping_native_capture_start", "mapping_native_capture_stop"]);
  });

  it("stops after a failed start", async () => {
    const { calls, driver } = recorder(true);
    expect(await driver.capture({ ...plain, aiming: true })).toBe(false);
    expect(driver.usesNativeEvents).toBe(false);
    expect(calls.map(([name]) => name)).toEqual(["mapping_native_capture_start", "mapping_native_capture_stop"]);
  });
});
