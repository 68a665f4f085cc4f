// The device snapshot: fetched once, then replaced by every "vokta://device" event.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { invoke, listen } from "../ipc/bridge";

export interface PhoneInfo {
  name: string;
  platformId: string;
  vid: number;
  pid: number;
  serial: string | null;
}

export interface BridgeInfo {
  role: string;
  serialDriverOk: boolean;
}

export interface DeviceSnapshot {
  state: string;
  phones: PhoneInfo[];
  bridges: BridgeInfo[];
  activePhone: PhoneInfo | null;
}

export const kDeviceEvent = "vokta://device";

export const kNoDevices: DeviceSnapshot = { state: "disconnected", phones: [], bridges: [], activePhone: null };

function snapshot(raw: unknown): DeviceSnapshot {
  const value = (raw ?? {}) as Partial<DeviceSnapshot>;
  const phones = Array.isArray(value.phones) ? value.phones : [];
  return {
    state: typeof value.state === "string" ? value.state : "disconnected",
    phones,
    bridges: Array.isArray(value.bridges) ? value.bridges : [],
    activePhone: value.activePhone ?? null,
  };
}

const Context = createContext<DeviceSnapshot>(kNoDevices);

export function DeviceProvider({ children }: { children: ReactNode }) {
  const [current, setCurrent] = useState<DeviceSnapshot>(kNoDevices);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | undefined;
    invoke<unknown>("device_snapshot").then((answer) => live && setCurrent(snapshot(answer)), () => {});
    listen(kDeviceEvent, (e) => live && setCurrent(snapshot(e.payload))).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => {},
    );
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  return <Context.Provider value={current}>{children}</Context.Provider>;
}

export function useDevices(): DeviceSnapshot {
  return useContext(Context);
}
