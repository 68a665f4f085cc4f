// A profile made the way the editor makes one: one mapping of every kind, each key taken from
// presses as the key capture reads them. The same document is checked in
// desktop/runtime_engine/profile/testdata/editor_profile.json, which the engine's decoder reads.
import { updateMapping, addMapping } from "../documentEdits";
import { KeyCapture } from "../keyCapture";
import { emptyShortcut, newDocument, newMapping, type Doc, type Kind, type Shortcut } from "../../profile/profileModel";

type Press = { down?: string; up?: string; button?: number };

export function pressed(presses: Press[], base: Shortcut = emptyShortcut()): Shortcut {
  const capture = new KeyCapture(base);
  for (const press of presses) {
    const done = press.down ? capture.down(press.down) : press.up ? capture.up(press.up) : capture.button(press.button ?? 0);
    if (done) return done;
  }
  throw new Error("the presses made no binding");
}

const recipe: Array<{ kind: Kind; x: number; y: number; keys: Record<string, Press[]>; extra?: Record<string, unknown> }> = [
  { kind: "Tap", x: 80, y: 70, keys: { shortcut: [{ down: "KeyF" }] } },
  {
    kind: "Dpad",
    x: 15,
    y: 70,
    keys: { up: [{ down: "KeyW" }], left: [{ down: "KeyA" }], down: [{ down: "KeyS" }], right: [{ down: "KeyD" }] },
    extra: { radius: 12 },
  },
  { kind: "SimpleSwipe", x: 60, y: 40, keys: { shortcut: [{ down: "ShiftLeft" }, { down: "KeyQ" }] } },
  { kind: "Aiming", x: 70, y: 45, keys: { shortcut: [{ button: 2 }] }, extra: { radius: 20, sensitivity: { x: 1, y: 1 } } },
  { kind: "FreeLook", x: 75, y: 30, keys: { shortcut: [{ down: "AltLeft" }, { up: "AltLeft" }] } },
  { kind: "Recoil", x: 90, y: 20, keys: { shortcut: [{ down: "KeyR" }], fireShortcut: [{ button: 0 }] } },
  { kind: "Macro", x: 40, y: 85, keys: { shortcut: [{ down: "ControlLeft" }, { down: "Space" }] } },
];

export function editorFixture(): Doc {
  let document = newDocument({ profileId: "prf-local-fixture", name: "Fixture", scene: { id: "scn-main", name: "Main" } });
  recipe.forEach((step, index) => {
    document = addMapping(document, "scn-main", newMapping(step.kind, `m-${step.kind}`, step.x, step.y));
    document = updateMapping(document, "scn-main", index, (m) => {
      const next: Record<string, unknown> = { ...m, ...step.extra };
      for (const [role, presses] of Object.entries(step.keys)) next[role] = pressed(presses);
      if (step.kind === "Macro") next.shortcut = { ...(next.shortcut as Shortcut), isSimultaneous: true };
      return next;
    });
  });
  return document;
}
