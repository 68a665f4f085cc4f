// Which road to the phone is used and on which serial port the bridge sits, from the devices
// present and the user's own choice. Pure, so every case can be shown in a table.
import type { ConnectionMethod, EffectiveMethod, SerialPortRow } from "../base/connectionStore";

export const kEsp32NativeChip = "ESP32 native USB";
export const kWchVendorId = 0x1a86;

// A port a bridge board can sit behind: one of the USB-serial chips boards use, or the ESP32's
// own USB. Other ports (built-in UARTs, Bluetooth, other adapters) are only taken by hand.
export function isBridgePort(row: SerialPortRow): boolean {
  return row.recognized || row.chip === kEsp32NativeChip;
}

export interface ChoiceInput {
  method: ConnectionMethod;
  chosenPort: string | null;
  // phones on the PC's own USB (the device snapshot)
  phones: number;
  // bridge boards the device snapshot lists
  bridges: number;
  ports: SerialPortRow[];
  current: { effectiveMethod: EffectiveMethod; serialPort: string | null };
  // ports whose last probe answered "ready"
  answered: ReadonlySet<string>;
}

export interface Choice {
  effectiveMethod: EffectiveMethod;
  serialPort: string | null;
  // the bridge ports in the order they are to be tried
  candidates: string[];
}

function effectiveMethodOf(input: ChoiceInput, candidates: string[]): EffectiveMethod {
  if (input.method !== "auto") return input.method;
  // A phone on the PC's cable is in use over it: a phone on the bridge is not on the PC's USB.
  if (input.phones > 0) return "aoa";
  if (candidates.length > 0 || input.bridges > 0) return "esp32";
  // A bridge that went away stays the road, so the title bar can say it is offline.
  return input.current.effectiveMethod;
}

export function chooseConnection(input: ChoiceInput): Choice {
  const listed = input.ports.filter(isBridgePort).map((row) => row.port);
  // One that answered first, then the one in use, then listing order.
  const rank = (port: string) => (input.answered.has(port) ? 0 : 2) + (port === input.current.serialPort ? 0 : 1);
  const candidates = listed
    .map((port, index) => ({ port, index }))
    .sort((a, b) => rank(a.port) - rank(b.port) || a.index - b.index)
    .map((entry) => entry.port);
  const serialPort = input.chosenPort ?? candidates[0] ?? null;
  return { effectiveMethod: effectiveMethodOf(input, candidates), serialPort, candidates };
}
