// A command read at once and then once a second while a card is live: its latest answer, or
// that the latest call failed; nothing before the first answer.
import { useEffect, useState } from "react";
import { invoke } from "../ipc/bridge";

export const kLivePollMs = 1000;

export type Polled<T> = { kind: "none" } | { kind: "failed" } | { kind: "answer"; value: T };

export function useLivePoll<T>(command: string, live: boolean): Polled<T> {
  const [polled, setPolled] = useState<Polled<T>>({ kind: "none" });
  useEffect(() => {
    if (!live) return;
    let current = true;
    const poll = () =>
      invoke<T>(command).then(
        (value) => current && setPolled({ kind: "answer", value }),
        () => current && setPolled({ kind: "failed" }),
      );
    void poll();
    const timer = setInterval(() => void poll(), kLivePollMs);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [command, live]);
  return polled;
}
