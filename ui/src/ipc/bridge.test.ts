import { afterEach, describe, expect, it } from "vitest";
import { BridgeMissingError, invoke, NativeBridge, setBridgeForTesting, showCurrentWindow, windowLabel } from "./bridge";

function fakeBridge(label: string, answer: (command: string, args: unknown) => Promise<unknown>) {
  const calls: Array<{ command: string; args: unknown }> = [];
  const bridge: NativeBridge = {
    metadata: { windowLabel: label, webviewLabel: label },
    invoke: (command, args) => {
      calls.push({ command, args });
      return answer(command, args);
    },
    listen: async () => () => {},
    emit: async () => {},
    emitTo: async () => {},
  };
  return { bridge, calls };
}

afterEach(() => setBridgeForTesting(undefined));

describe("bridge", () => {
  it("passes the command and its named arguments through and resolves with the result", async () => {
    const { bridge, calls } = fakeBridge("main", async () => "0.10.3100");
    setBridgeForTesting(bridge);
    await expect(invoke("app_version")).resolves.toBe("0.10.3100");
    expect(calls).toEqual([{ command: "app_version", args: {} }]);
  });

  it("rejects with the native error value unchanged", async () => {
    const { bridge } = fakeBridge("main", async (command) => {
      throw `Command ${command} not found`;
    });
    setBridgeForTesting(bridge);
    await expect(invoke("nope_nope_nope")).rejects.toBe("Command nope_nope_nope not found");
  });

  it("shows the window of the page's own label", async () => {
    const { bridge, calls } = fakeBridge("mapping", async () => null);
    setBridgeForTesting(bridge);
    await showCurrentWindow();
    expect(calls).toEqual([{ command: "plugin:window|show", args: { label: "mapping" } }]);
  });

  it("outside the desktop program rejects instead of throwing synchronously", async () => {
    await expect(invoke("app_version")).rejects.toBeInstanceOf(BridgeMissingError);
    expect(windowLabel()).toBe("main");
  });
});
