import { describe, expect, it, vi } from "vitest";
import { setBridgeForTesting } from "../ipc/bridge";
import { createBridgeDouble } from "../testing/bridgeDouble";
import { applyAccent, applyFontScale, readAccent, readFontScale } from "./appearance";

function zoomBridge() {
  const double = createBridgeDouble("main");
  setBridgeForTesting(double.bridge);
  return () => double.callsOf("plugin:webview|set_webview_zoom").map((a) => a.value);
}

describe("font scale", () => {
  it.each([
    { stored: null, index: 2 },
    { stored: "9", index: 2 },
    { stored: "8", index: 2 },
    { stored: "-1", index: 2 },
    { stored: "big", index: 2 },
    { stored: "1.5", index: 2 },
    { stored: "0", index: 0 },
    { stored: "7", index: 7 },
  ])("stored $stored reads as index $index", ({ stored, index }) => {
    if (stored !== null) localStorage.setItem("vokta.fontScale", stored);
    expect(readFontScale()).toBe(index);
  });

  it.each([
    { index: 12, zoom: 1.5, stored: "7" },
    { index: 7, zoom: 1.5, stored: "7" },
    { index: 0, zoom: 0.8, stored: "0" },
    { index: -3, zoom: 0.8, stored: "0" },
    { index: 2, zoom: 1.0, stored: "2" },
  ])("applying $index zooms to $zoom and stores $stored", ({ index, zoom, stored }) => {
    const zooms = zoomBridge();
    applyFontScale(index);
    expect(zooms()).toEqual([zoom]);
    expect(localStorage.getItem("vokta.fontScale")).toBe(stored);
  });

  it("ignores a failed zoom and a refused write", async () => {
    const double = createBridgeDouble("main", {
      "plugin:webview|set_webview_zoom": () => {
        throw "plugin:webview|set_webview_zoom not allowed";
      },
    });
    setBridgeForTesting(double.bridge);
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    expect(() => applyFontScale(5)).not.toThrow();
    await Promise.resolve();
    setItem.mockRestore();
    expect(localStorage.getItem("vokta.fontScale")).toBeNull();
  });
});

describe("accent", () => {
  it("sets the three variables and treats an unknown name as green", () => {
    applyAccent("amber");
    const style = document.documentElement.style;
    expect(style.getPropertyValue("--accent")).toBe("#F59E0B");
    expect(style.getPropertyValue("--accent-deep")).toBe("#B45309");
    expect(style.getPropertyValue("--accent-tint")).toBe("color-mix(in oklch, #F59E0B, transparent 86%)");
    applyAccent("purple");
    expect(style.getPropertyValue("--accent")).toBe("#10B981");
    localStorage.setItem("vokta.accent", "purple");
    expect(readAccent()).toBe("green");
  });
});
