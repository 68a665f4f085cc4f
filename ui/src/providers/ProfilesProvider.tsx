// The cloud profile list; the library screens that fill and edit it come with their subsystem.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { bootLog } from "../app/bootLog";
import { invoke } from "../ipc/bridge";

export interface ProfileSummary {
  id: string;
  name: string;
}

const Context = createContext<ProfileSummary[]>([]);

export function ProfilesProvider({ children }: { children: ReactNode }) {
  const [profiles, setProfiles] = useState<ProfileSummary[]>([]);
  useEffect(() => {
    let live = true;
    invoke<unknown>("profiles_list").then(
      (answer) => {
        const list = Array.isArray(answer) ? (answer as ProfileSummary[]) : [];
        bootLog("profiles:loaded", { count: list.length });
        if (live) setProfiles(list);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return <Context.Provider value={profiles}>{children}</Context.Provider>;
}

export function useProfiles(): ProfileSummary[] {
  return useContext(Context);
}
