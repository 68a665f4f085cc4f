// A name or profile change of the bridge as a card runs it: one change at a time, its answer as
// sentences, and nothing kept of an answer that arrives after the card has gone.
import { useState } from "react";
import { invoke } from "../ipc/bridge";
import { changeDoneTexts, changeFailureTexts, type BridgeChangeResult } from "./bridgeBoard";
import { useMounted } from "./useMounted";

export interface ChangeOutcome {
  ok: boolean;
  texts: string[];
}

export function useBridgeChange() {
  const mounted = useMounted();
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<ChangeOutcome | null>(null);
  // Runs the command; `what` names the new setting in the success sentence. Resolves whether the
  // change went through.
  const run = async (command: string, args: Record<string, unknown>, what: string): Promise<boolean> => {
    setBusy(true);
    setOutcome(null);
    try {
      const result = await invoke<BridgeChangeResult>(command, args);
      if (mounted.current) setOutcome({ ok: true, texts: changeDoneTexts(result ?? {}, what) });
      return true;
    } catch (error) {
      if (mounted.current) setOutcome({ ok: false, texts: changeFailureTexts(error) });
      return false;
    } finally {
      if (mounted.current) setBusy(false);
    }
  };
  return { busy, outcome, run };
}
