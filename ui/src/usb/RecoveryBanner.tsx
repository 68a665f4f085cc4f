// Offers to undo an activation of this phone that is still in force, from its recovery point.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { listRecoveryPoints, restoreElevated } from "./driverCalls";
import { recoveryPointFor } from "./driverRules";
import type { RecoveryPointEntry } from "./driverTypes";
import { codeText } from "./texts";

type Status = { kind: "idle" } | { kind: "restoring" } | { kind: "restored" } | { kind: "error"; code: string };

export function RecoveryBanner({ vid, pid, onRestored }: { vid: number; pid: number; onRestored: () => void }) {
  const { t } = useTranslation("usb");
  const [point, setPoint] = useState<RecoveryPointEntry | null>(null);
  const [status, setStatus] = useState<Status>({ kind: "idle" });

  useEffect(() => {
    let live = true;
    setPoint(null);
    setStatus({ kind: "idle" });
    void listRecoveryPoints().then((listed) => {
      if (live && listed.kind === "ok") setPoint(recoveryPointFor(listed.items, { vid, pid }));
    });
    return () => {
      live = false;
    };
  }, [vid, pid]);

  const restore = async (target: RecoveryPointEntry) => {
    setStatus({ kind: "restoring" });
    let code: string;
    try {
      const answer = await restoreElevated(target.state_file);
      if (answer?.ok) {
        setPoint(null);
        setStatus({ kind: "restored" });
        onRestored();
        return;
      }
      code = answer?.error?.code ?? "";
    } catch {
      code = "";
    }
    setStatus({ kind: "error", code });
  };

  if (status.kind === "restored") {
    return (
      <div className="vt-banner vt-banner-ok" role="status" data-testid="recovery-restored">
        {t("recovery.restored")}
      </div>
    );
  }
  if (!point) return null;
  return (
    <div className="vt-banner vt-banner-warn" data-testid="recovery-banner">
      <div className="vt-banner-title">{t("recovery.title")}</div>
      <div className="vt-hint">{t("recovery.body")}</div>
      {status.kind === "error" ? (
        <div className="vt-err" role="alert" data-testid="recovery-error">
          {codeText(t, "usb", "wizard.errors", status.code, "wizard.errors.driver_restore_failed")}
        </div>
      ) : null}
      <Button kind="primary" data-testid="recovery-restore" disabled={status.kind === "restoring"} onClick={() => void restore(point)}>
        {status.kind === "restoring" ? t("recovery.restoring") : t("recovery.restore")}
      </Button>
    </div>
  );
}
