// Where injected touches go: the DI Dozavo's serial port when it is the data route and a port is
// set (chosen on the USB screens, or the port the open bridge route runs on), else a phone on the
// accessory path that is ready.
import { isAccessoryMode, perfLoggingArg } from "../play/playFlow";
import type { DeviceSnapshot } from "../providers/DeviceProvider";
import type { ConnectionState } from "../state/connectionStore";

export interface TouchOutput {
  deviceSelector: string;
  transport: { kind: "serial"; port: string } | { kind: "aoa" };
}

export function touchOutput(
  connection: Pick<ConnectionState, "effectiveMethod" | "serialPort">,
  devices: DeviceSnapshot,
  isReady: (platformId: string) => boolean,
  routePort: string | null = null,
): TouchOutput | null {
  const chosen = connection.effectiveMethod === "esp32" ? (connection.serialPort ?? "") : "";
  const port = chosen !== "" ? chosen : (routePort ?? "");
  if (port !== "") return { deviceSelector: port, transport: { kind: "serial", port } };
  const phone = devices.activePhone ?? devices.phones[0];
  if (phone && isAccessoryMode(phone) && isReady(phone.platformId)) {
    return { deviceSelector: phone.platformId, transport: { kind: "aoa" } };
  }
  return null;
}

// The arguments of a HID session with the touch device alone.
export function touchSessionArgs(output: TouchOutput, owner?: string): Record<string, unknown> {
  const args: Record<string, unknown> = {
    deviceSelector: output.deviceSelector,
    devices: ["touch"],
    transport: output.transport,
    ...perfLoggingArg(),
  };
  if (owner !== undefined) args.owner = owner;
  return { args };
}
