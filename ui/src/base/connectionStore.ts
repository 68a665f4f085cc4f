// The connection choice shared by the frame and the USB screens.
import { SharedStore, useStore } from "./store";

export type EffectiveMethod = "aoa" | "esp32";
// The user's choice on the USB screen; "auto" leaves it to the devices present.
export type ConnectionMethod = "auto" | EffectiveMethod;

export interface Esp32Probe {
  // "ready", another answer of the bridge, or "error" when the port refused the probe
  status: string;
  port: string | null;
  profile: string | null;
  boardId: string | null;
  // the refusal's code, with status "error"
  error?: string;
  fwName?: { mfr: string; prod: string } | null;
  fwVersion?: string | null;
  fwProto?: number | null;
  expectedProto?: number | null;
  desktopOutdated?: boolean;
  supportsAppLink?: boolean;
}

// One row of `hid_serial_ports_detail`; a port known only by name has nulls and false.
export interface SerialPortRow {
  port: string;
  vid: number | null;
  pid: number | null;
  product: string | null;
  manufacturer: string | null;
  chip: string | null;
  recognized: boolean;
}

export interface ConnectionState {
  targetOs: "android" | "ios" | null;
  method: ConnectionMethod;
  effectiveMethod: EffectiveMethod;
  serialPort: string | null;
  // the port picked by hand; null while the choice is automatic
  chosenPort: string | null;
  // the last serial-port listing
  serialPorts: SerialPortRow[];
  busy: boolean;
  esp32Probe: Esp32Probe | null;
}

const initial: ConnectionState = {
  targetOs: null,
  method: "auto",
  effectiveMethod: "aoa",
  serialPort: null,
  chosenPort: null,
  serialPorts: [],
  busy: false,
  esp32Probe: null,
};

export const connectionStore = new SharedStore<ConnectionState>(initial);

export function useConnection(): ConnectionState {
  return useStore(connectionStore);
}
