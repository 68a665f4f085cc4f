import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { setTrailMode, type TrailMode } from "../base/trailMode";
import { CloudProvider } from "../cloud";
import { i18next, setupLanguage } from "../i18n";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble, type CommandHandler } from "../testing/bridgeDouble";
import { settle } from "../testing/renderShell";
import { publishMappingHandover } from "./handover";
import { kEngineAskMs, kEngineUiEvent, MappingPage } from "./MappingPage";

class FakeSocket extends EventTarget {
  sent: string[] = [];
  closed = false;
  send(data: string) {
    this.sent.push(data);
  }
  close() {
    this.closed = true;
  }
}

const kEngineState = {
  keyboardMode: "mapping",
  mouseMode: "mapping",
  orientation: null,
  captured: false,
  captureMode: "off",
  hideCursor: false,
  aiming: false,
  recoil: null,
};
const kProfile = {
  name: "Ranked",
  scenes: [
    { id: "lobby", name: "Lobby", mappings: [{ id: "tap", mappingType: "Tap", position: { x: 30, y: 60 } }] },
    { id: "fight", name: "Fight", mappings: [] },
  ],
};

async function show(opts: { language?: string; engine?: CommandHandler; trails?: CommandHandler } = {}) {
  await setupLanguage();
  await i18next.changeLanguage(opts.language ?? "en");
  const double = createBridgeDouble("mapping", {
    runtime_engine_ui_state: opts.engine ?? (() => kEngineState),
    runtime_engine_set_trails: opts.trails ?? (() => null),
    runtime_engine_trail_stream: () => ({ url: "ws://127.0.0.1:1/trails", token: "t" }),
    mapping_window_resize: () => null,
  });
  setBridgeForTesting(double.bridge);
  const sockets: FakeSocket[] = [];
  const createSocket = () => {
    const socket = new FakeSocket();
    sockets.push(socket);
    return socket as unknown as WebSocket;
  };
  render(
    <CloudProvider scope="mapping">
      <MappingPage trailStream={{ createSocket }} />
    </CloudProvider>,
  );
  await settle();
  return { double, sockets };
}

const canvasMode = () => screen.queryByTestId("trail-canvas")?.getAttribute("data-trail-mode") ?? "none";

describe("mapping window page", () => {
  it("follows the trail mode: the engine's trails, the canvas and the stream", async () => {
    const { double, sockets } = await show();
    expect(double.callsOf("runtime_engine_set_trails")).toEqual([{ enabled: true }]);
    expect(canvasMode()).toBe("fancy");
    expect(sockets).toHaveLength(1);
    const steps: Array<{ mode: TrailMode; enabled: boolean; canvas: string }> = [
      { mode: "off", enabled: false, canvas: "none" },
      { mode: "simple", enabled: true, canvas: "simple" },
      { mode: "fancy", enabled: true, canvas: "fancy" },
    ];
    for (const step of steps) {
      await act(async () => setTrailMode(step.mode));
      await settle();
      expect(double.callsOf("runtime_engine_set_trails").at(-1)).toEqual({ enabled: step.enabled });
      expect(canvasMode()).toBe(step.canvas);
    }
    // Off closed the first stream; simple opened a second, which fancy replaced with a third.
    expect(sockets.map((s) => s.closed)).toEqual([true, true, false]);
    // Simple to fancy keeps the engine's trails on without asking again.
    expect(double.callsOf("runtime_engine_set_trails")).toEqual([{ enabled: true }, { enabled: false }, { enabled: true }]);
  });

  it("asks again for trails when the engine that refused them reports that it runs", async () => {
    let running = false;
    const { double } = await show({
      engine: () => null,
      trails: () => (running ? null : Promise.reject("engine_not_running")),
    });
    expect(double.callsOf("runtime_engine_set_trails")).toHaveLength(1);
    running = true;
    await act(async () => double.fire(kEngineUiEvent, kEngineState, "mapping"));
    await settle();
    expect(double.callsOf("runtime_engine_set_trails")).toEqual([{ enabled: true }, { enabled: true }]);
  });

  it("keeps asking for the engine's state until it runs, then asks for trails again", async () => {
    let running = false;
    const { double } = await show({
      engine: () => (running ? kEngineState : null),
      trails: () => (running ? null : Promise.reject("engine_not_running")),
    });
    running = true;
    // No event: the engine's first state went out before the page listened.
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, kEngineAskMs + 50));
    });
    await settle();
    expect(double.callsOf("runtime_engine_ui_state").length).toBeGreaterThanOrEqual(2);
    expect(double.callsOf("runtime_engine_set_trails")).toEqual([{ enabled: true }, { enabled: true }]);
    const asked = double.callsOf("runtime_engine_ui_state").length;
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, kEngineAskMs + 50));
    });
    expect(double.callsOf("runtime_engine_ui_state")).toHaveLength(asked);
  });

  it("shows the live contacts the stream reports", async () => {
    const { sockets } = await show();
    sockets[0].dispatchEvent(new Event("open"));
    expect(sockets[0].sent).toEqual(["t"]);
    sockets[0].dispatchEvent(new MessageEvent("message", { data: '{"cursor":null,"fingers":[[0.0,1.0,30.0,60.0],[4.0,1.0,25.0,70.0]],"timestampMs":1.0}' }));
    expect(screen.getByTestId("trail-canvas").getAttribute("data-contacts")).toBe("2");
    sockets[0].dispatchEvent(new MessageEvent("message", { data: '{"cursor":null,"fingers":[],"timestampMs":2.0}' }));
    expect(screen.getByTestId("trail-canvas").getAttribute("data-contacts")).toBe("0");
  });

  it.each([
    {
      language: "en",
      free: "Mouse free",
      taken: "Mouse captured",
      release: "Press Right Alt alone to release the mouse. Escape goes to the game and does not release it.",
    },
    { language: "zh-Hans", free: "鼠标未接管", taken: "鼠标已接管", release: "单独按一下右 Alt 释放鼠标。Esc 会发送给游戏，不会释放鼠标。" },
  ])("shows whether the mouse is taken and how to release it ($language)", async ({ language, free, taken, release }) => {
    const { double } = await show({ language });
    const bar = screen.getByTestId("capture-state");
    expect(bar.textContent).toContain(free);
    await act(async () => double.fire(kEngineUiEvent, { ...kEngineState, captured: true, captureMode: "state1" }, "mapping"));
    expect(bar.getAttribute("data-captured")).toBe("1");
    expect(bar.textContent).toContain(taken);
    expect(bar.textContent).toContain(release);
  });

  it("sizes the window to the surface's aspect and follows the engine's rotation", async () => {
    publishMappingHandover({ config: kProfile, deviceWidth: 1080, deviceHeight: 2400 }, "Pixel 7");
    const { double } = await show();
    // The engine starts landscape.
    expect(double.callsOf("mapping_window_resize")).toEqual([{ args: { aspect: 2400 / 1080 } }]);
    await act(async () => double.fire(kEngineUiEvent, { ...kEngineState, orientation: "portrait" }, "mapping"));
    expect(double.callsOf("mapping_window_resize").at(-1)).toEqual({ args: { aspect: 1080 / 2400 } });
    // A state without an orientation keeps the last one.
    await act(async () => double.fire(kEngineUiEvent, kEngineState, "mapping"));
    expect(double.callsOf("mapping_window_resize")).toHaveLength(2);
  });

  it.each([
    { language: "en", text: "This surface stands for Pixel 7, scene “Fight”. The phone's own screen is not shown here." },
    { language: "zh-Hans", text: "此画面代表 Pixel 7 的场景“Fight”，这里不显示手机本身的屏幕。" },
  ])("says which phone and scene the surface stands for, with the scene's markers ($language)", async ({ language, text }) => {
    publishMappingHandover({ config: kProfile, activeSceneId: "fight" }, "Pixel 7");
    await show({ language });
    expect(screen.getByTestId("stands-for").textContent).toBe(text);
    expect(screen.queryAllByTestId("scene-marker")).toHaveLength(0);
    // The main window loads another profile while the game runs.
    const next = JSON.stringify({ profile: kProfile, activeSceneId: "lobby", device: null, phone: "Pixel 7" });
    await act(async () => window.dispatchEvent(new StorageEvent("storage", { key: "vokta.mappingProfile", newValue: next })));
    expect(screen.getAllByTestId("scene-marker").map((m) => m.getAttribute("data-marker-id"))).toEqual(["tap"]);
  });
});
