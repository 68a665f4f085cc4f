// Where injected touches go: the DI Dozavo's serial port by the bridge's rule, else a phone on the
// accessory path that is ready.
import { bridgeOutput, type BridgeConnection, type BridgeOutput } from "../play";
import { isAccessoryMode, perfLoggingArg } from "../play";
import type { DeviceSnapshot } from "../providers";

export type TouchOutput = BridgeOutput | { deviceSelector: string; transport: { kind: "aoa" } };

export function touchOutput(
  connection: BridgeConnection,
  devices: DeviceSnapshot,
  isReady: (platformId: string) => boolean,
  routePort: string | null = null,
): TouchOutput | null {
  const bridge = bridgeOutput(connection, routePort);
  if (bridge) return bridge;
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
