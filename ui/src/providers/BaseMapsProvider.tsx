// The base-map list; its screens come with their subsystem.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { bootLog } from "../app/bootLog";
import { invoke } from "../ipc/bridge";

export interface BaseMapSummary {
  id: string;
  guide?: boolean;
}

const Context = createContext<BaseMapSummary[]>([]);

export function BaseMapsProvider({ children }: { children: ReactNode }) {
  const [maps, setMaps] = useState<BaseMapSummary[]>([]);
  useEffect(() => {
    let live = true;
    invoke<unknown>("basemaps_list").then(
      (answer) => {
        const list = Array.isArray(answer) ? (answer as BaseMapSummary[]) : [];
        bootLog("basemaps:loaded", { count: list.length, guides: list.filter((m) => m.guide).length });
        if (live) setMaps(list);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return <Context.Provider value={maps}>{children}</Context.Provider>;
}

export function useBaseMaps(): BaseMapSummary[] {
  return useContext(Context);
}
