// The device snapshot: fetched once, then replaced by every "vokta://device" event or a refresh
// that a screen asks for.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { invoke, listen } from "../ipc/bridge";
import { usbAccessOf, type UsbAccessGaps } from "./usbAccess";

export interface PhoneInfo {
  name: string;
  platformId: string;
  vid: number;
  pid: number;
  serial: string | null;
  // "ready" once the phone runs as an accessory
  state?: string;
  // present when the phone model is on the rejected-device list
  rejected?: { reason: string; label?: string };
}

export interface BridgeInfo {
  role: string;
  serialDriverOk: boolean;
}

export interface DeviceSnapshot {
  state: string;
  phones: PhoneInfo[];
  bridges: BridgeInfo[];
  // the listed phone the native side names as the one to work with (`primaryPlatformId`)
  activePhone: PhoneInfo | null;
  // what the listing could not read (`usbAccess`); null when it saw everything
  usbAccess?: UsbAccessGaps | null;
}

export const kDeviceEvent = "vokta://device";

export const kNoDevices: DeviceSnapshot = { state: "disconnected", phones: [], bridges: [], activePhone: null };

function snapshot(raw: unknown): DeviceSnapshot {
  const value = (raw ?? {}) as Partial<DeviceSnapshot> & { primaryPlatformId?: unknown; usbAccess?: unknown };
  const phones: PhoneInfo[] = Array.isArray(value.phones) ? value.phones : [];
  const primary = value.primaryPlatformId;
  return {
    state: typeof value.state === "string" ? value.state : "disconnected",
    phones,
    bridges: Array.isArray(value.bridges) ? value.bridges : [],
    activePhone: typeof primary === "string" ? (phones.find((p) => p.platformId === primary) ?? null) : null,
    usbAccess: usbAccessOf(value.usbAccess),
  };
}

const Context = createContext<DeviceSnapshot>(kNoDevices);
const RefreshContext = createContext<() => void>(() => {});

export function DeviceProvider({ children }: { children: ReactNode }) {
  const [current, setCurrent] = useState<DeviceSnapshot>(kNoDevices);
  const alive = useRef(true);
  const refresh = useCallback(() => {
    invoke<unknown>("device_snapshot").then(
      (answer) => alive.current && setCurrent(snapshot(answer)),
      () => {},
    );
  }, []);
  useEffect(() => {
    let live = true;
    alive.current = true;
    let stop: (() => void) | undefined;
    refresh();
    listen(kDeviceEvent, (e) => live && setCurrent(snapshot(e.payload))).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => {},
    );
    return () => {
      live = false;
      alive.current = false;
      stop?.();
    };
  }, [refresh]);
  return (
    <RefreshContext.Provider value={refresh}>
      <Context.Provider value={current}>{children}</Context.Provider>
    </RefreshContext.Provider>
  );
}

export function useDevices(): DeviceSnapshot {
  return useContext(Context);
}

// Fetches the snapshot again, for screens that changed what is plugged in.
export function useDeviceRefresh(): () => void {
  return useContext(RefreshContext);
}
