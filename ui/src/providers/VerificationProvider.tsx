// Per-phone readiness (accessory support and HID state). The checks that fill it come with the
// USB device screens; the shell only asks whether a phone counts as ready.
import { createContext, useContext, useMemo, useState, type ReactNode } from "react";

export interface Verification {
  isReady: (platformId: string) => boolean;
  markReady: (platformId: string, ready: boolean) => void;
}

const Context = createContext<Verification>({ isReady: () => false, markReady: () => {} });

export function VerificationProvider({ children }: { children: ReactNode }) {
  const [ready, setReady] = useState<ReadonlySet<string>>(new Set());
  const value = useMemo<Verification>(
    () => ({
      isReady: (id) => ready.has(id),
      markReady: (id, on) =>
        setReady((old) => {
          const next = new Set(old);
          if (on) next.add(id);
          else next.delete(id);
          return next;
        }),
    }),
    [ready],
  );
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useVerification(): Verification {
  return useContext(Context);
}
