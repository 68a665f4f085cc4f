// A switch kept in browser storage that the native side starts without: stored away from its
// starting value it is told to the native side when the card is shown, and every toggle is told
// at once. `storedWhenOn` says which state the stored flag "1" stands for.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { flagOn, setFlag } from "../base/storage";
import { invoke } from "../ipc/bridge";
import type { CardStatus } from "./cardStatus";

export function useNativeSwitch(key: string, command: string, storedWhenOn: boolean) {
  const { t } = useTranslation("diagnostics");
  const [on, setOn] = useState(() => flagOn(key) === storedWhenOn);
  const [status, setStatus] = useState<CardStatus | null>(null);
  useEffect(() => {
    if (flagOn(key)) invoke(command, { enabled: storedWhenOn }).catch(() => {});
  }, [key, command, storedWhenOn]);
  const toggle = () => {
    const next = !on;
    setOn(next);
    setFlag(key, next === storedWhenOn);
    setStatus(null);
    invoke(command, { enabled: next }).catch(() => setStatus({ tone: "err", text: t("bridge.switchFailed") }));
  };
  return { on, status, toggle };
}
