// Picking a binding by pressing it: the pressed key's or button's name from the built-in key
// table, with a modifier key held before it written as the binding's modifier.
import table from "../../../desktop/runtime_engine/profile/key_table.json";
import type { Shortcut } from "../profile/profileModel";

const byCode = new Map<string, string>(table.keys.map((k) => [k.code, k.keyName] as [string, string]));
const byButton = new Map<number, string>(table.mouseButtons.map((b) => [b.button, b.keyName] as [number, string]));
const kModifierCodes = new Set(["ControlLeft", "ControlRight", "ShiftLeft", "ShiftRight", "AltLeft", "AltRight", "MetaLeft", "MetaRight"]);

export function keyNameOfCode(code: string): string | null {
  return byCode.get(code) ?? null;
}

export function keyNameOfButton(button: number): string | null {
  return byButton.get(button) ?? null;
}

// Follows the presses of one capture. A modifier key held down when another key goes down
// becomes that key's modifier; a modifier pressed and released alone is the key itself.
export class KeyCapture {
  private held: string[] = [];

  constructor(private readonly base: Shortcut) {}

  // The binding once the capture is complete, or null while it goes on; unknown keys do nothing.
  down(code: string): Shortcut | null {
    const name = keyNameOfCode(code);
    if (!name) return null;
    if (kModifierCodes.has(code)) {
      if (!this.held.includes(name)) this.held.push(name);
      return null;
    }
    return this.finish(name);
  }

  up(code: string): Shortcut | null {
    const name = keyNameOfCode(code);
    if (!name || !kModifierCodes.has(code)) return null;
    if (this.held.length === 1 && this.held[0] === name) return { ...this.base, keyName: name, modifier: "" };
    this.held = this.held.filter((h) => h !== name);
    return null;
  }

  button(button: number): Shortcut | null {
    const name = keyNameOfButton(button);
    return name ? this.finish(name) : null;
  }

  private finish(keyName: string): Shortcut {
    return { ...this.base, keyName, modifier: this.held[0] ?? "" };
  }
}
