// Holds the window's play road for as long as the window lives, so that a session started on
// the home view is still known after a visit to another view, and a mapping window closed
// meanwhile still ends it.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { invoke, listen } from "../ipc/bridge";
import { useDevices } from "../providers";
import { kMappingWindowEvent, PlayFlow, type PlayState } from "./playFlow";
import { useStore } from "../base/store";

const Context = createContext<PlayFlow | null>(null);

export function PlayProvider({ children }: { children: ReactNode }) {
  const [flow] = useState(() => new PlayFlow((command, args) => invoke(command, args)));
  const { phones } = useDevices();

  useEffect(() => flow.noteDevices(phones), [flow, phones]);

  useEffect(() => {
    let gone = false;
    let stop: (() => void) | undefined;
    listen<{ event?: unknown } | null>(kMappingWindowEvent, (e) => {
      if (e.payload?.event === "destroyed") void flow.mappingWindowDestroyed();
    }).then(
      (unlisten) => (gone ? unlisten() : (stop = unlisten)),
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
      flow.dispose();
    };
  }, [flow]);

  return <Context.Provider value={flow}>{children}</Context.Provider>;
}

export function usePlay(): { flow: PlayFlow; state: PlayState } {
  const flow = useContext(Context);
  if (!flow) throw new Error("usePlay needs a PlayProvider above it");
  const state = useStore(flow);
  return { flow, state };
}
