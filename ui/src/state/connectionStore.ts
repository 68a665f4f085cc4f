// The connection choice shared by the frame and the USB screens: a small store that React reads
// through useSyncExternalStore.
import { useSyncExternalStore } from "react";

export type EffectiveMethod = "aoa" | "esp32";

export interface Esp32Probe {
  status: string;
  port: string | null;
  profile: string | null;
  boardId: string | null;
}

export interface ConnectionState {
  targetOs: string | null;
  method: string | null;
  effectiveMethod: EffectiveMethod;
  serialPort: string | null;
  busy: boolean;
  esp32Probe: Esp32Probe | null;
}

const initial: ConnectionState = {
  targetOs: null,
  method: null,
  effectiveMethod: "aoa",
  serialPort: null,
  busy: false,
  esp32Probe: null,
};

let state = initial;
const subscribers = new Set<() => void>();

export const connectionStore = {
  get: (): ConnectionState => state,
  set(change: Partial<ConnectionState>): void {
    state = { ...state, ...change };
    for (const subscriber of [...subscribers]) subscriber();
  },
  subscribe(subscriber: () => void): () => void {
    subscribers.add(subscriber);
    return () => subscribers.delete(subscriber);
  },
  reset(): void {
    connectionStore.set(initial);
  },
};

export function useConnection(): ConnectionState {
  return useSyncExternalStore(connectionStore.subscribe, connectionStore.get);
}
