// The main window's account and content state, made once when the window's app starts and
// read by every screen.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { BaseMapStore, type BaseMapState } from "./baseMapStore";
import { ProfileStore, type ProfileState } from "./profileStore";
import { SessionStore, type SessionState } from "./sessionStore";
import { UpdateStore, type UpdateState } from "./updateStore";
import { useStore } from "../base/store";

export interface CloudStores {
  session: SessionStore;
  update: UpdateStore;
  profiles: ProfileStore;
  basemaps: BaseMapStore;
}

export function createCloudStores(now: () => number = Date.now): CloudStores {
  const session = new SessionStore();
  return {
    session,
    update: new UpdateStore(session, now),
    profiles: new ProfileStore(session),
    basemaps: new BaseMapStore(session),
  };
}

const Context = createContext<CloudStores | null>(null);

// The mapping window needs only the session and the base maps; it runs no update check and
// lists no profiles.
export function CloudProvider({ children, scope = "main" }: { children: ReactNode; scope?: "main" | "mapping" }) {
  const [stores] = useState(createCloudStores);
  useEffect(() => {
    if (scope === "main") {
      stores.update.start();
      stores.profiles.start();
    }
    stores.basemaps.start();
    void stores.session.start();
    return () => {
      stores.session.dispose();
      stores.update.dispose();
      stores.profiles.dispose();
      stores.basemaps.dispose();
    };
  }, [stores, scope]);
  return <Context.Provider value={stores}>{children}</Context.Provider>;
}

export function useCloudStores(): CloudStores {
  const stores = useContext(Context);
  if (!stores) throw new Error("cloud state read outside CloudProvider");
  return stores;
}

export function useSession(): SessionState & { store: SessionStore } {
  const store = useCloudStores().session;
  return { ...useStore(store), store };
}

export function useUpdate(): UpdateState & { store: UpdateStore; checkNow: () => Promise<void> } {
  const store = useCloudStores().update;
  return { ...useStore(store), store, checkNow: () => store.checkNow() };
}

export function useProfiles(): ProfileState & { store: ProfileStore } {
  const store = useCloudStores().profiles;
  return { ...useStore(store), store };
}

export function useBaseMaps(): BaseMapState & { store: BaseMapStore } {
  const store = useCloudStores().basemaps;
  return { ...useStore(store), store };
}
