// The library's one-line notices: a profile's platform, an update needed, or a failure.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { readError } from "../base/errors";
import { errorText } from "./errorText";
import type { Platform } from "../profile/profileModel";

// A notice about a profile just added or a refused cloud call.
export type LibraryNotice = null | { kind: "platform"; platform: Platform } | { kind: "updateRequired" } | { kind: "error"; code: string };

export function Notice({ notice }: { notice: LibraryNotice }) {
  const { t } = useTranslation("library");
  if (!notice) return null;
  if (notice.kind === "platform") {
    return (
      <div className="vt-hint" data-testid="library-notice" data-kind="platform">
        {t("platformNotice", { platform: t(`platform.${notice.platform}`) })}
      </div>
    );
  }
  if (notice.kind === "updateRequired") {
    return (
      <div className="vt-hint vt-err" data-testid="library-notice" data-kind="updateRequired">
        {t("updateNotice")}
      </div>
    );
  }
  return (
    <div className="vt-hint vt-err" role="alert" data-testid="library-notice" data-kind="error">
      {errorText(notice.code)}
    </div>
  );
}

export function noticeOfError(code: string): LibraryNotice {
  return code === "client_update_required" ? { kind: "updateRequired" } : { kind: "error", code };
}

// A cloud call a dialog makes on a click: busy while it runs, a refusal shown as the notice.
// `run` resolves whether the call went through.
export function useNoticedCall() {
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<LibraryNotice>(null);
  const run = async (call: () => Promise<void>): Promise<boolean> => {
    setBusy(true);
    setNotice(null);
    try {
      await call();
      return true;
    } catch (error) {
      setNotice(noticeOfError(readError(error).code));
      return false;
    } finally {
      setBusy(false);
    }
  };
  return { busy, notice, setNotice, run };
}
