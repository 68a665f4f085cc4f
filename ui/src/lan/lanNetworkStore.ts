// The LAN selection shared by the network picker and the view that hosts it: the last view the
// desktop answered, a refresh, and a switch to another interface.
import { SharedStore, useStore, type ReadableStore } from "../base/store";
import { invoke } from "../ipc/bridge";
import { readSelectionView, type LanSelectionView } from "./lanNetworkRules";
import { readError } from "../base/errors";

export interface LanNetworkState {
  view: LanSelectionView | null;
  busy: boolean;
  // The code of the last failed call; cleared by the next answer.
  failure: string | null;
}

export interface LanNetworkStore extends ReadableStore<LanNetworkState> {
  // `lan_network_candidates`: a fresh scan.
  refresh(): Promise<LanSelectionView | null>;
  // `lan_network_select`, then its view; a refused id rescans so the list drops what is gone.
  select(interfaceId: string): Promise<LanSelectionView | null>;
}

export function createLanNetworkStore(): LanNetworkStore {
  const shared = new SharedStore<LanNetworkState>({ view: null, busy: false, failure: null });
  const set = (change: Partial<LanNetworkState>) => shared.set(change);
  const answer = async (command: string, args: Record<string, unknown>): Promise<LanSelectionView | null> => {
    set({ busy: true });
    try {
      const view = readSelectionView(await invoke<unknown>(command, args));
      set({ busy: false, view: view ?? shared.getState().view, failure: view ? null : "unknown" });
      return view;
    } catch (error) {
      set({ busy: false, failure: readError(error).code });
      return null;
    }
  };
  const store: LanNetworkStore = {
    getState: shared.getState,
    subscribe: shared.subscribe,
    refresh: () => answer("lan_network_candidates", {}),
    async select(interfaceId) {
      const view = await answer("lan_network_select", { interfaceId });
      if (view) return view;
      const failure = shared.getState().failure;
      await store.refresh();
      if (failure !== null) set({ failure });
      return null;
    },
  };
  return store;
}

export const lanNetworkStore = createLanNetworkStore();

export function useLanNetwork(store: LanNetworkStore = lanNetworkStore): LanNetworkState {
  return useStore(store);
}
