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

describe("events", () => {
  it("listens with the target kinds, unregisters, and delivers once", async () => {
    const { createBridgeDouble } = await import("../testing/bridgeDouble");
    const { emit, emitTo, listen, once } = await import("./bridge");
    const double = createBridgeDouble("main");
    setBridgeForTesting(double.bridge);
    const seen: string[] = [];
    const stopAny = await listen<string>("vokta://device", (e) => seen.push(`any:${e.payload}`));
    await listen<string>("vokta://device", (e) => seen.push(`main:${e.payload}`), "main");
    await once<string>("vokta://device", (e) => seen.push(`once:${e.payload}`));
    await emitTo("mapping", "vokta://device", "a");
    await emit("vokta://device", "b");
    stopAny();
    await emit("vokta://device", "c");
    expect(seen).toEqual(["any:a", "once:a", "any:b", "main:b", "main:c"]);
    const targets = double.callsOf("plugin:event|listen").map((a) => a.target);
    expect(targets).toEqual([{ kind: "Any" }, { kind: "AnyLabel", label: "main" }, { kind: "Any" }]);
    expect(double.callsOf("plugin:event|emit_to")[0]).toMatchObject({
      target: { kind: "AnyLabel", label: "mapping" },
      event: "vokta://device",
    });
  });
});
