// A session of the LAN pages that a dialog holds open (a phone upload, the iPhone check): started
// when the dialog opens and again by `restart`, stopped when it closes or restarts. The session's
// events reach `onEvent` with the token of the session now open, so a late event of a stopped one
// can be told apart.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorCodeOr } from "../base/errors";
import { useLatest } from "../base/useLatest";
import { invoke, listen } from "../ipc/bridge";

export interface LanSessionCommands {
  start: string;
  stop: string;
  event: string;
}

export function useLanSession<S extends { token: string }>(
  commands: LanSessionCommands,
  onEvent: (payload: unknown, token: string | null) => void,
  onRestart: () => void,
) {
  const [session, setSession] = useState<S | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const token = useRef<string | null>(null);
  const latest = useLatest({ onEvent, onRestart });
  const { start: startCommand, stop: stopCommand, event } = commands;

  const stop = useCallback(() => {
    const current = token.current;
    token.current = null;
    if (current) invoke(stopCommand, { token: current }).catch(() => {});
  }, [stopCommand]);
  const restart = useCallback(async () => {
    stop();
    setSession(null);
    setFailure(null);
    latest.current.onRestart();
    try {
      const answer = await invoke<S>(startCommand, {});
      token.current = answer.token;
      setSession(answer);
    } catch (error) {
      setFailure(errorCodeOr(error, "lan_server_unavailable"));
    }
  }, [stop, startCommand, latest]);

  useEffect(() => {
    void restart();
    let live = true;
    let unlisten: (() => void) | undefined;
    listen<unknown>(event, (e) => latest.current.onEvent(e.payload, token.current)).then(
      (stopListening) => (live ? (unlisten = stopListening) : stopListening()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
      stop();
    };
  }, [restart, stop, event, latest]);

  return { session, failure, restart };
}
