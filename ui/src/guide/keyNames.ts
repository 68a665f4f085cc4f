// Key captions from the built-in key table, the one source of key names shared with the engine.
import table from "../../../desktop/runtime_engine/profile/key_table.json";

const captions = new Map<string, string>([
  ...table.keys.map((k) => [k.keyName, k.label] as [string, string]),
  ...table.mouseButtons.map((b) => [b.keyName, b.label] as [string, string]),
]);

export const kMouseButtons = [
  "BUTTON_PRIMARY",
  "BUTTON_SECONDARY",
  "BUTTON_TERTIARY",
  "BUTTON_BACK",
  "BUTTON_FORWARD",
  "BUTTON_SCROLL_UP",
  "BUTTON_SCROLL_DOWN",
] as const;

export function keyCaption(keyName: string): string {
  return captions.get(keyName) ?? keyName.replace(/^(KEYCODE_|BUTTON_)/, "");
}
