// The LAN selection shared by the network picker and the view that hosts it: the last view the
// desktop answered, a refresh, and a switch to another interface.
import { useSyncExternalStore } from "react";
import { invoke } from "../ipc/bridge";
import { readSelectionView, type LanSelectionView } from "./lanNetworkRules";
import { readError } from "../base/errors";

export interface LanNetworkState {
  view: LanSelectionView | null;
  busy: boolean;
  // The code of the last failed call; cleared by the next answer.
  failure: string | null;
}


export interface LanNetworkStore {
  get(): LanNetworkState;
  subscribe(subscriber: () => void): () => void;
  // `lan_network_candidates`: a fresh scan.
  refresh(): Promise<LanSelectionView | null>;
  // `lan_network_select`, then its view; a refused id rescans so the list drops what is gone.
  select(interfaceId: string): Promise<LanSelectionView | null>;
}

export function createLanNetworkStore(): LanNetworkStore {
  let state: LanNetworkState = { view: null, busy: false, failure: null };
  const subscribers = new Set<() => void>();
  const set = (change: Partial<LanNetworkState>) => {
    state = { ...state, ...change };
    for (const subscriber of [...subscribers]) subscriber();
  };
  const answer = async (command: string, args: Record<string, unknown>): Promise<LanSelectionView | null> => {
    set({ busy: true });
    try {
      const view = readSelectionView(await invoke<unknown>(command, args));
      set({ busy: false, view: view ?? state.view, failure: view ? null : "unknown" });
      return view;
    } catch (error) {
      set({ busy: false, failure: readError(error).code });
      return null;
    }
  };
  const store: LanNetworkStore = {
    get: () => state,
    subscribe(subscriber) {
      subscribers.add(subscriber);
      return () => subscribers.delete(subscriber);
    },
    refresh: () => answer("lan_network_candidates", {}),
    async select(interfaceId) {
      const view = await answer("lan_network_select", { interfaceId });
      if (view) return view;
      const failure = state.failure;
      await store.refresh();
      if (failure !== null) set({ failure });
      return null;
    },
  };
  return store;
}

export const lanNetworkStore = createLanNetworkStore();

export function useLanNetwork(store: LanNetworkStore = lanNetworkStore): LanNetworkState {
  return useSyncExternalStore(store.subscribe, store.get);
}
