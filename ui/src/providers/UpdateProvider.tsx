// The application's version and the update check as the title bar and the About tab see them.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cloudLanguage } from "../i18n";
import { invoke } from "../ipc/bridge";
import { compareVersions } from "./versions";

export type CheckState = "idle" | "checking" | "found" | "upToDate" | "error";

export interface UpdateInfo {
  currentVersion: string | null;
  newestVersion: string | null;
  websiteUrl: string | null;
  hasUpdate: boolean;
  checkState: CheckState;
  checkNow: () => Promise<void>;
}

const Context = createContext<UpdateInfo>({
  currentVersion: null,
  newestVersion: null,
  websiteUrl: null,
  hasUpdate: false,
  checkState: "idle",
  checkNow: async () => {},
});

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function UpdateProvider({ children }: { children: ReactNode }) {
  const { i18n } = useTranslation();
  const [currentVersion, setCurrentVersion] = useState<string | null>(null);
  const [newestVersion, setNewestVersion] = useState<string | null>(null);
  const [websiteUrl, setWebsiteUrl] = useState<string | null>(null);
  const [checkState, setCheckState] = useState<CheckState>("idle");

  useEffect(() => {
    let live = true;
    invoke<unknown>("app_version").then(
      (answer) => live && setCurrentVersion(text(answer)),
      () => live && setCurrentVersion(null),
    );
    return () => {
      live = false;
    };
  }, []);

  const checkNow = useCallback(async () => {
    setCheckState("checking");
    try {
      const offer = await invoke<Record<string, unknown> | null>("app_update_check", {
        language: cloudLanguage(i18n.language ?? "en"),
      });
      setNewestVersion(text(offer?.version));
      setWebsiteUrl(text(offer?.websiteUrl));
      setCheckState(offer ? "found" : "upToDate");
    } catch {
      setCheckState("error");
    }
  }, [i18n]);

  const value = useMemo<UpdateInfo>(
    () => ({
      currentVersion,
      newestVersion,
      websiteUrl,
      hasUpdate: currentVersion !== null && newestVersion !== null && compareVersions(currentVersion, newestVersion) < 0,
      checkState,
      checkNow,
    }),
    [currentVersion, newestVersion, websiteUrl, checkState, checkNow],
  );
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useUpdate(): UpdateInfo {
  return useContext(Context);
}
