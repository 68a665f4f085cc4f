// Starts the account session for this window; the account screens come with their subsystem.
import { useEffect, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { bootStep } from "../app/bootLog";
import { cloudLanguage } from "../i18n";
import { invoke } from "../ipc/bridge";

export function SessionProvider({ children }: { children: ReactNode }) {
  const { i18n } = useTranslation();
  const language = cloudLanguage(i18n.language ?? "en");
  useEffect(() => {
    void (async () => {
      await bootStep("session:bootstrap", () => invoke("session_bootstrap", { language })).catch(() => {});
      await bootStep("session:ensure", () => invoke("session_ensure", { language })).catch(() => {});
    })();
    // the session starts once per window, in the language of that moment
  }, []);
  return <>{children}</>;
}
