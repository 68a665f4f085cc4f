// A screen's hold on the bridge's name and profile: their reading, the change run (one at a time,
// its answer as sentence lines) and those lines as text in the interface's language. Nothing of
// an answer that arrives after the screen has gone is kept.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import { refusalText } from "../base/errors";
import { useLatest } from "../base/useLatest";
import {
  changeDoneLines,
  changeFailureLines,
  kChangeCommands,
  readSetting,
  shownName,
  type BridgeChangeResult,
  type BridgeName,
  type ChangeOutcome,
  type Profile,
  type Setting,
  type SettingValues,
  type Wanted,
} from "./boardChange";

// Whether the screen is still shown, for answers that arrive later.
export function useShown(): RefObject<boolean> {
  const shown = useRef(false);
  useEffect(() => {
    shown.current = true;
    return () => void (shown.current = false);
  }, []);
  return shown;
}

export type SettingReading<S extends Setting> = { kind: "reading" } | { kind: "read"; value: SettingValues[S] | null } | { kind: "failed"; text: string };

// The setting of the board on `port`, asked once for the port; `onRead` hears each value the board
// reports, `know` shows one the screen has set itself.
export function useSettingReading<S extends Setting>(port: string, setting: S, onRead?: (value: SettingValues[S]) => void) {
  const [reading, setReading] = useState<SettingReading<S>>({ kind: "reading" });
  const heard = useLatest(onRead);
  const shown = useShown();
  useEffect(() => {
    let current = true;
    readSetting(port, setting).then(
      (value) => {
        if (!current) return;
        setReading({ kind: "read", value });
        if (value !== null) heard.current?.(value);
      },
      (error) => current && setReading({ kind: "failed", text: refusalText(error) }),
    );
    return () => {
      current = false;
    };
  }, [port, setting, heard]);
  const know = useCallback((value: SettingValues[S]) => shown.current && setReading({ kind: "read", value }), [shown]);
  return { reading, know };
}

export function useBoardChange() {
  const shown = useShown();
  const running = useRef(false);
  const [working, setWorking] = useState<Setting | null>(null);
  const [outcome, setOutcome] = useState<ChangeOutcome | null>(null);

  // Resolves whether the change went through; a change asked for while one runs is not made.
  const run = async (of: Setting, port: string, args: Record<string, unknown>, wanted: Wanted): Promise<boolean> => {
    if (running.current) return false;
    running.current = true;
    setWorking(of);
    setOutcome(null);
    let said: ChangeOutcome;
    try {
      const result = await invoke<BridgeChangeResult>(kChangeCommands[of], { port, ...args });
      said = { of, ok: true, lines: changeDoneLines(result ?? {}, wanted) };
    } catch (error) {
      said = { of, ok: false, lines: changeFailureLines(error) };
    }
    running.current = false;
    if (shown.current) {
      setWorking(null);
      setOutcome(said);
    }
    return said.ok;
  };

  // The name as typed, trimmed; resolves to the name sent when the bridge took it.
  const rename = async (port: string, typed: BridgeName): Promise<BridgeName | null> => {
    const wanted = { mfr: typed.mfr.trim(), prod: typed.prod.trim() };
    const shownAs = shownName(wanted);
    return (await run("name", port, wanted, shownAs !== "" ? { text: shownAs } : { key: "change.defaultName" })) ? wanted : null;
  };
  const switchProfile = async (port: string, profile: Profile): Promise<Profile | null> =>
    (await run("profile", port, { profile }, { key: `profile.${profile}` })) ? profile : null;

  return { working, busy: working !== null, outcome, rename, switchProfile };
}

export type BoardChange = ReturnType<typeof useBoardChange>;

// The outcome's lines as text, again whenever the interface's language changes.
export function useOutcomeSentences(outcome: ChangeOutcome | null): string[] {
  const { t } = useTranslation("bridge");
  return (outcome?.lines ?? []).map((line) => t(line.key, line.whatKey ? { ...line.params, what: t(line.whatKey) } : line.params));
}
