import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble } from "../testing/bridgeDouble";
import { useBoardChange, type BoardChange } from "./useBoardChange";

const kPort = "/dev/ttyUSB0";
const kChanges = {
  name: { command: "esp32_set_name", make: (change: BoardChange) => change.rename(kPort, { mfr: " Merzo ", prod: "Pad" }) },
  profile: { command: "esp32_set_profile", make: (change: BoardChange) => change.switchProfile(kPort, "ios") },
};

describe("a change of the bridge's settings", () => {
  it.each([
    { first: "name", second: "profile", made: { mfr: "Merzo", prod: "Pad" } },
    { first: "profile", second: "name", made: "ios" },
  ] as const)("runs one at a time: a $second change asked while the $first change runs is not made", async ({ first, second, made }) => {
    let answer: (result: unknown) => void = () => {};
    const double = createBridgeDouble("main", {
      [kChanges[first].command]: () => new Promise((resolve) => (answer = resolve)),
      [kChanges[second].command]: () => ({ hidReady: true }),
    });
    setBridgeForTesting(double.bridge);
    const { result } = renderHook(() => useBoardChange());

    let running: Promise<unknown> = Promise.resolve();
    act(() => {
      running = kChanges[first].make(result.current);
    });
    expect(result.current.working).toBe(first);
    await act(async () => expect(await kChanges[second].make(result.current)).toBeNull());
    expect(double.callsOf(kChanges[second].command)).toEqual([]);
    expect(result.current.working).toBe(first);

    await act(async () => {
      answer({ hidReady: true, sessionWasRunning: false });
      expect(await running).toEqual(made);
    });
    expect(double.callsOf(kChanges[first].command)).toHaveLength(1);
    expect(result.current.working).toBeNull();
    expect(result.current.outcome).toMatchObject({ of: first, ok: true });
  });
});
