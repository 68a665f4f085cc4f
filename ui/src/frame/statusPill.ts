// What the title bar's connection pill says: its state, label and status text keys, from the
// connection method, the device snapshot, phone readiness and the last bridge probe.
import type { DeviceSnapshot } from "../providers";
import type { ConnectionState } from "../base/connectionStore";

export type PillState = "running" | "ready" | "unactivated" | "detected" | "absent" | "driverNeeded" | string;

export interface PillInput {
  connection: Pick<ConnectionState, "effectiveMethod" | "esp32Probe">;
  devices: DeviceSnapshot;
  isReady: (platformId: string) => boolean;
  // the device kind remembered for a bridge board running an iOS profile
  iosDeviceKind?: "iphone" | "ipad" | null;
}

export interface Pill {
  state: PillState;
  // a translation key, or the phone's own name as plain text
  label: { key: string } | { text: string };
  statusKey: string;
  dotColor: string;
  glow: boolean;
}

export function dotColorOf(state: PillState): { color: string; glow: boolean } {
  switch (state) {
    case "running":
      return { color: "--accent", glow: false };
    case "ready":
    case "detected":
      return { color: "--ok", glow: true };
    case "unactivated":
    case "driverNeeded":
      return { color: "--warn", glow: false };
    default:
      return { color: "--ink-3", glow: false };
  }
}

function bridgeState({ connection, devices }: PillInput): PillState {
  if (devices.state === "running") return "running";
  const probe = connection.esp32Probe;
  if (devices.bridges.length === 0 && probe !== null && probe.status !== "ready" && (probe.port ?? "") !== "") {
    return "absent";
  }
  if (devices.bridges.some((b) => b.role === "serial_uart" && !b.serialDriverOk)) return "driverNeeded";
  return "detected";
}

function cableState({ devices, isReady }: PillInput): PillState {
  if (devices.state === "running") return "running";
  if (devices.activePhone) return isReady(devices.activePhone.platformId) ? "ready" : "unactivated";
  if (devices.phones.some((p) => isReady(p.platformId))) return "ready";
  return devices.state;
}

export function statusPill(input: PillInput): Pill {
  if (input.connection.effectiveMethod === "esp32") {
    const state = bridgeState(input);
    const ios = input.connection.esp32Probe?.profile === "ios" ? input.iosDeviceKind : null;
    const key = ios === "iphone" ? "esp32.labelIphone" : ios === "ipad" ? "esp32.labelIpad" : "esp32.label";
    const { color, glow } = dotColorOf(state);
    return { state, label: { key }, statusKey: `esp32.${state}`, dotColor: color, glow };
  }
  const state = cableState(input);
  const phone = input.devices.activePhone;
  const { color, glow } = dotColorOf(state);
  return {
    state,
    label: phone ? { text: phone.name } : { key: "noDevice" },
    statusKey: `states.${state}`,
    dotColor: color,
    glow,
  };
}
