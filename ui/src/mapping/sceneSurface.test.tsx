import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { i18next, setupLanguage } from "../i18n";
import { SceneSurface } from "./SceneSurface";
import { activeScene, fitInside, sceneMarkers, surfaceShape } from "./sceneGeometry";

// A 400 x 200 surface: x percent is x * 4 pixels, y percent y * 2, the shorter side 200.
const kSurface = { width: 400, height: 200 };

describe("scene markers", () => {
  it.each([
    {
      kind: "Tap",
      mapping: { id: "t", mappingType: "Tap", position: { x: 30, y: 60 }, shortcut: { keyName: "KEYCODE_J" } },
      centre: { x: 120, y: 120 },
      reach: null,
    },
    {
      kind: "Dpad",
      mapping: { id: "d", mappingType: "Dpad", position: { x: 25, y: 70 }, radius: 10, angle: 45 },
      centre: { x: 100, y: 140 },
      reach: 20, // percent of the shorter side
    },
    {
      kind: "Aiming",
      mapping: { id: "a", mappingType: "Aiming", position: { x: 70, y: 40 }, radius: 15, hasBoundary: true },
      centre: { x: 280, y: 80 },
      reach: 30,
    },
    {
      kind: "Aiming",
      mapping: { id: "a2", mappingType: "Aiming", position: [50, 50], radius: 15, hasBoundary: false },
      centre: { x: 200, y: 100 },
      reach: null, // without a boundary the radius does not count
    },
    {
      kind: "FreeLook",
      mapping: { id: "f", mappingType: "FreeLook", position: { x: 80, y: 20 }, radius: 5, hasBoundary: true },
      centre: { x: 320, y: 40 },
      reach: 10,
    },
    {
      kind: "SimpleSwipe",
      mapping: { id: "s", mappingType: "SimpleSwipe", position: { x: 10, y: 10 }, start: { x: 10, y: 10 }, end: { x: 50, y: 10 } },
      centre: { x: 40, y: 20 },
      reach: null,
    },
    {
      kind: "Macro",
      mapping: { id: "m", mappingType: "Macro", position: { x: 90, y: 90 } },
      centre: { x: 360, y: 180 },
      reach: null,
    },
    {
      kind: "Recoil",
      mapping: { id: "r", mappingType: "Recoil", position: { x: 5, y: 95 } },
      centre: { x: 20, y: 190 },
      reach: null,
    },
    {
      kind: "Tap",
      mapping: { id: "t0", mappingType: "Tap" },
      centre: { x: 0, y: 0 }, // an absent position is the corner, as the engine reads it
      reach: null,
    },
  ])("a $kind at its profile point ($centre.x, $centre.y)", ({ kind, mapping, centre, reach }) => {
    const [marker] = sceneMarkers({ mappings: [mapping] }, kSurface);
    expect(marker.kind).toBe(kind);
    expect(marker.centre).toEqual(centre);
    expect(marker.reach).toBe(reach);
  });

  it("draws a swipe between its fixed ends and a macro's tap points", () => {
    const [swipe, macro] = sceneMarkers(
      {
        mappings: [
          { mappingType: "SimpleSwipe", start: { x: 10, y: 10 }, end: { x: 50, y: 80 } },
          {
            mappingType: "Macro",
            states: [
              {
                keyDownCommands: [
                  { commandType: "TapCommand", position: { x: 10, y: 20 } },
                  { commandType: "DelayCommand", delay: 5 },
                ],
              },
            ],
            keyUpCommands: [{ commandType: "TapCommand", position: { x: 99, y: 99 } }], // not read: states are given
          },
        ],
      },
      kSurface,
    );
    expect(swipe.swipe).toEqual({ start: { x: 40, y: 20 }, end: { x: 200, y: 160 } });
    expect(macro.taps).toEqual([{ x: 40, y: 40 }]);
  });

  it("leaves out the entries the engine leaves out and keeps the others in order", () => {
    const markers = sceneMarkers(
      {
        mappings: [
          5,
          { mappingType: "tap", position: { x: 1, y: 1 } },
          { id: "bad", mappingType: "Tap", position: { x: "30", y: 60 } },
          { id: "pad", mappingType: "Dpad", radius: "10" },
          { id: "kept", mappingType: "Tap", position: { x: 30, y: 60 } },
          { id: "macro", mappingType: "Macro", position: "anywhere" }, // a macro is never left out
        ],
      },
      kSurface,
    );
    expect(markers.map((m) => m.id)).toEqual(["kept", "macro"]);
  });

  it.each([
    { device: null, orientation: null, shape: { width: 1080, height: 1920 } },
    { device: null, orientation: "landscapeLeft" as const, shape: { width: 1920, height: 1080 } },
    { device: { width: 2400, height: 1080 }, orientation: "portrait" as const, shape: { width: 1080, height: 2400 } },
    { device: { width: 2400, height: 1080 }, orientation: null, shape: { width: 2400, height: 1080 } },
  ])("the surface of $device turned $orientation is $shape.width x $shape.height", ({ device, orientation, shape }) => {
    expect(surfaceShape(device, orientation)).toEqual(shape);
  });

  it("fits the surface into the window at its aspect", () => {
    expect(fitInside({ width: 1920, height: 1080 }, { width: 960, height: 540 })).toEqual({ width: 960, height: 540 });
    expect(fitInside({ width: 1920, height: 1080 }, { width: 960, height: 900 })).toEqual({ width: 960, height: 540 });
    expect(fitInside({ width: 1080, height: 1920 }, { width: 960, height: 480 })).toEqual({ width: 270, height: 480 });
  });

  it("picks the scene asked for, else the first", () => {
    const profile = { scenes: [{ id: "a" }, { id: "b" }] };
    expect(activeScene(profile, "b")?.id).toBe("b");
    expect(activeScene(profile, "zzz")?.id).toBe("a");
    expect(activeScene(profile, null)?.id).toBe("a");
    expect(activeScene({ scenes: "no" }, "a")).toBeNull();
  });
});

describe("scene surface", () => {
  it("draws each marker at its place and marks the selected one", async () => {
    await setupLanguage();
    await i18next.changeLanguage("en");
    const profile = {
      scenes: [
        { id: "s1", mappings: [{ id: "t", mappingType: "Tap", position: { x: 30, y: 60 }, shortcut: { keyName: "KEYCODE_J" } }] },
        {
          id: "s2",
          mappings: [
            { id: "t", mappingType: "Tap", position: { x: 50, y: 50 }, shortcut: { keyName: "KEYCODE_J" } },
            { id: "d", mappingType: "Dpad", position: { x: 25, y: 70 }, radius: 10 },
          ],
        },
      ],
    };
    render(<SceneSurface profile={profile} sceneId="s2" width={400} height={200} selectedId="d" />);
    const markers = screen.getAllByTestId("scene-marker");
    expect(markers.map((m) => m.getAttribute("data-marker-id"))).toEqual(["t", "d"]);
    const body = (m: Element) => m.querySelector('[data-part="body"]');
    expect([body(markers[0])?.getAttribute("cx"), body(markers[0])?.getAttribute("cy")]).toEqual(["200", "100"]);
    expect(markers[0].textContent).toBe("J");
    expect(markers[1].querySelector('[data-part="reach"]')?.getAttribute("r")).toBe("20");
    expect(markers[1].getAttribute("class")).toContain("vt-scene-marker-selected");
    expect(markers[0].getAttribute("class")).not.toContain("selected");
    // The pad shows its type's label in the window's language when its keys are not all set.
    expect(markers[1].textContent).toBe("D-pad");
  });
});
