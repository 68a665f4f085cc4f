// The temporary-log space shared by its two cards (the settings' minimal line and the Diagnostics
// page's compact card): the statistics asked once on display and on Refresh, and the clearing
// that replaces them with what was measured afterwards.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatSize } from "../base/formatSize";
import { currentLanguage } from "../i18n";
import { invoke } from "../ipc/bridge";

export interface TempLogCategoryStats {
  key: string;
  fileCount: number;
  bytes: number;
}

export interface TempLogStats {
  totalBytes: number;
  fileCount: number;
  categories: TempLogCategoryStats[];
}

export interface TempLogClearResult {
  bytesReclaimed: number;
  filesCleared: number;
  filesRemoved: number;
  failedFiles: number;
  stats: TempLogStats;
}

export interface TempLogSpace {
  busy: "loading" | "clearing" | null;
  // null while nothing could be read yet
  stats: TempLogStats | null;
  // the latest clearing's answer, until the next refresh or clearing
  cleared: TempLogClearResult | null;
  failed: boolean;
  canClear: boolean;
  refresh: () => void;
  clear: () => void;
}

export function useTempLogSpace(): TempLogSpace {
  const [busy, setBusy] = useState<TempLogSpace["busy"]>("loading");
  const [stats, setStats] = useState<TempLogStats | null>(null);
  const [cleared, setCleared] = useState<TempLogClearResult | null>(null);
  const [failed, setFailed] = useState(false);
  const mounted = useRef(true);

  const run = useCallback(async (phase: "loading" | "clearing") => {
    setBusy(phase);
    setFailed(false);
    setCleared(null);
    try {
      if (phase === "loading") {
        const answer = await invoke<TempLogStats>("temp_log_storage_stats");
        if (mounted.current) setStats(answer);
      } else {
        const answer = await invoke<TempLogClearResult>("clear_temp_logs");
        if (mounted.current) {
          setStats(answer.stats);
          setCleared(answer);
        }
      }
    } catch {
      if (mounted.current) setFailed(true);
    }
    if (mounted.current) setBusy(null);
  }, []);

  useEffect(() => {
    mounted.current = true;
    void run("loading");
    return () => {
      mounted.current = false;
    };
  }, [run]);

  return {
    busy,
    stats,
    cleared,
    failed,
    canClear: busy === null && stats?.totalBytes !== 0,
    refresh: () => void run("loading"),
    clear: () => void run("clearing"),
  };
}

export function useSizeText(): (bytes: number) => string {
  const { t, i18n } = useTranslation("common");
  return (bytes: number) => formatSize(bytes, currentLanguage(i18n), (unit) => t(`tempLogs.units.${unit}`));
}
