// The platform capability record, fetched once per window; a failed fetch gives the record of
// the platform the app was made for.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { bootLog } from "../base/bootLog";
import { invoke } from "../ipc/bridge";

export interface PlatformCapabilities {
  platform: string;
  arch: string;
  needsDriverActivation: boolean;
  hasNativeTrafficLights: boolean;
  windowControls: string;
  hasTray: boolean;
  supportsGlobalHotkeys: boolean;
}

export const kFallbackCapabilities: PlatformCapabilities = {
  platform: "windows",
  arch: "x86_64",
  needsDriverActivation: true,
  hasNativeTrafficLights: false,
  windowControls: "custom",
  hasTray: true,
  supportsGlobalHotkeys: true,
};

const Context = createContext<PlatformCapabilities | null>(null);

export function PlatformCapabilitiesProvider({ children }: { children: ReactNode }) {
  const [record, setRecord] = useState<PlatformCapabilities | null>(null);
  useEffect(() => {
    let live = true;
    invoke<PlatformCapabilities>("platform_capabilities").then(
      (answer) => {
        bootLog("platform:caps", answer);
        if (live) setRecord(answer);
      },
      () => {
        if (live) setRecord(kFallbackCapabilities);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return <Context.Provider value={record}>{children}</Context.Provider>;
}

export function usePlatformCapabilities(): PlatformCapabilities | null {
  return useContext(Context);
}
