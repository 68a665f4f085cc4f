// The wizard's form for a package the cloud does not have yet: an e-mail address to be told
// when it is ready, remembered for the browser session.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { i18next } from "../i18n";
import { invoke } from "../ipc/bridge";
import { Button } from "../ui/primitives";
import { isValidEmail, kEmailMaxLength, subscribeLanguage } from "./driverRules";

export const subscriptionKey = (packageKey: string) => `driver-sub:${packageKey}`;

function marked(packageKey: string): boolean {
  try {
    return window.sessionStorage.getItem(subscriptionKey(packageKey)) !== null;
  } catch {
    return false;
  }
}

type Outcome = "none" | "sending" | "subscribed" | "available" | "failed";

export function PendingPackageForm({
  packageKey,
  requestId,
  deviceLabel,
  onClose,
}: {
  packageKey: string;
  requestId: string;
  deviceLabel: string;
  onClose: () => void;
}) {
  const { t } = useTranslation("usb");
  const [email, setEmail] = useState("");
  const [outcome, setOutcome] = useState<Outcome>(() => (marked(packageKey) ? "subscribed" : "none"));

  const submit = async () => {
    setOutcome("sending");
    try {
      const answer = await invoke<{ status?: string }>("driver_subscribe_notification", {
        args: { packageKey, requestId, email, language: subscribeLanguage(i18next.language ?? "en"), deviceLabel },
      });
      if (answer?.status === "already_available") {
        setOutcome("available");
        return;
      }
      try {
        window.sessionStorage.setItem(subscriptionKey(packageKey), "1");
      } catch {
        // a session without storage only forgets the mark
      }
      setOutcome("subscribed");
    } catch {
      setOutcome("failed");
    }
  };

  const done = outcome === "subscribed" || outcome === "available";
  return (
    <div className="vt-pending" data-testid="pending-form">
      <h3 className="vt-section-title">{t("pending.heading")}</h3>
      <p className="vt-hint">{t("pending.body")}</p>
      {!done ? (
        <label className="vt-field">
          <span className="vt-field-label">{t("pending.email")}</span>
          <input
            className="vt-input"
            type="email"
            maxLength={kEmailMaxLength}
            value={email}
            data-testid="pending-email"
            onChange={(e) => setEmail(e.currentTarget.value)}
          />
        </label>
      ) : null}
      {outcome === "available" ? (
        <p className="vt-ok" role="status" data-testid="pending-available">
          {t("pending.alreadyAvailable")}
        </p>
      ) : null}
      {outcome === "subscribed" ? (
        <p className="vt-ok" role="status" data-testid="pending-subscribed">
          {t("pending.subscribed")}
        </p>
      ) : null}
      {outcome === "failed" ? (
        <p className="vt-err" role="alert" data-testid="pending-error">
          {t("pending.errorGeneric")}
        </p>
      ) : null}
      <div className="vt-dialog-actions">
        <Button data-testid="pending-later" onClick={onClose}>
          {t("pending.later")}
        </Button>
        {!done ? (
          <Button kind="primary" data-testid="pending-notify" disabled={!isValidEmail(email) || outcome === "sending"} onClick={() => void submit()}>
            {t("pending.notify")}
          </Button>
        ) : null}
      </div>
    </div>
  );
}
