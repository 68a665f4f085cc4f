// Who is signed in, with the account's operations; anyone else gets the sign-in screen.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useSession } from "../cloud";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { maskEmail, maskUsername, passwordProblem } from "./signInRules";
import { failureOf, FailureText, Field, SendCodeButton, SignInScreen, type Failure } from "./SignInScreen";

type Dialog = "bind" | "set" | "change" | null;

function useCopied(): [string | null, (text: string, what: string) => void] {
  const [copied, setCopied] = useState<string | null>(null);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(null), 1500);
    return () => window.clearTimeout(timer);
  }, [copied]);
  return [
    copied,
    (text, what) =>
      void navigator.clipboard?.writeText(text).then(
        () => setCopied(what),
        () => {},
      ),
  ];
}

function AccountDialog({ dialog, onClose }: { dialog: Exclude<Dialog, null>; onClose: () => void }) {
  const { t } = useTranslation("auth");
  const { store } = useSession();
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [oldPassword, setOldPassword] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const titles = { bind: t("panel.bindEmail"), set: t("panel.setPassword"), change: t("panel.changePassword") };

  const submit = async () => {
    if (dialog !== "bind") {
      const problem = passwordProblem(password, confirm, true);
      if (problem) {
        setFailure({ code: problem, developerMessage: null });
        return;
      }
    }
    setBusy(true);
    setFailure(null);
    try {
      if (dialog === "bind") await store.bindEmail(email.trim(), code.trim());
      else if (dialog === "set") await store.setPassword(password);
      else await store.changePassword(oldPassword, password);
      onClose();
    } catch (error) {
      setFailure(failureOf(error));
    } finally {
      setBusy(false);
    }
  };
  const ready = dialog === "bind" ? email.trim() !== "" && code.trim() !== "" : password !== "";
  return (
    <Modal open title={titles[dialog]} onClose={onClose} width={420} testId={`account-dialog-${dialog}`}>
      {dialog === "bind" ? (
        <>
          <div className="vt-hint">{t("panel.bindHint")}</div>
          <Field label={t("email")} testId="bind-email" value={email} onChange={(e) => setEmail(e.currentTarget.value)} />
          <div className="vt-row">
            <Field label={t("code")} testId="bind-code" value={code} onChange={(e) => setCode(e.currentTarget.value)} />
            <SendCodeButton email={email} purpose="bind" busy={busy} onSent={() => {}} onFailure={setFailure} />
          </div>
        </>
      ) : (
        <>
          {dialog === "change" ? (
            <Field
              label={t("panel.oldPassword")}
              testId="old-password"
              type="password"
              value={oldPassword}
              onChange={(e) => setOldPassword(e.currentTarget.value)}
            />
          ) : null}
          <Field label={t("panel.newPassword")} testId="new-password" type="password" value={password} onChange={(e) => setPassword(e.currentTarget.value)} />
          <Field label={t("confirm")} testId="new-confirm" type="password" value={confirm} onChange={(e) => setConfirm(e.currentTarget.value)} />
        </>
      )}
      <FailureText failure={failure} />
      <div className="vt-dialog-actions">
        <Button kind="primary" data-testid="account-dialog-submit" disabled={busy || !ready} onClick={() => void submit()}>
          {dialog === "bind" ? t("panel.bind") : t("panel.save")}
        </Button>
      </div>
    </Modal>
  );
}

export function AccountPanel() {
  const { t } = useTranslation("auth");
  const { session, replacedElsewhere, store } = useSession();
  const [dialog, setDialog] = useState<Dialog>(null);
  const [copied, copy] = useCopied();
  const [signOutFailure, setSignOutFailure] = useState<Failure | null>(null);
  const user = session?.identityType === "user" ? session.user : null;
  const signOut = () => {
    setSignOutFailure(null);
    store.logout().catch((error: unknown) => setSignOutFailure(failureOf(error)));
  };
  const warning = (
    <>
      {replacedElsewhere ? (
        <div className="vt-hint vt-err" data-testid="auth-replaced">
          {t("replaced")}
        </div>
      ) : null}
      {signOutFailure ? (
        <div data-testid="sign-out-failed">
          <div className="vt-hint vt-err">{t("panel.signOutFailed")}</div>
          <FailureText failure={signOutFailure} />
        </div>
      ) : null}
    </>
  );
  if (session?.identityType !== "user") {
    return (
      <div className="vt-account" data-testid="account-panel">
        {warning}
        <p className="vt-hint">{t("explain")}</p>
        <SignInScreen />
      </div>
    );
  }
  return (
    <div className="vt-account" data-testid="account-panel">
      {warning}
      <div className="vt-small-label">{t("panel.signedInAs")}</div>
      {user ? (
        <>
          <button type="button" className="vt-account-row" data-testid="account-username" onClick={() => copy(user.username, "username")}>
            <span>{t("panel.username")}</span>
            <span className="vt-mono">{maskUsername(user.username)}</span>
            {copied === "username" ? <span className="vt-ok">{t("panel.copied")}</span> : null}
          </button>
          {user.email ? (
            <button type="button" className="vt-account-row" data-testid="account-email" onClick={() => copy(user.email, "email")}>
              <span>{t("panel.email")}</span>
              <span className="vt-mono">{maskEmail(user.email)}</span>
              {copied === "email" ? <span className="vt-ok">{t("panel.copied")}</span> : null}
            </button>
          ) : (
            <div className="vt-account-row">
              <span>{t("panel.email")}</span>
              <span className="vt-hint">{t("panel.noEmail")}</span>
            </div>
          )}
        </>
      ) : null}
      <div className="vt-dialog-actions">
        {user && !user.email ? (
          <Button data-testid="account-bind" onClick={() => setDialog("bind")}>
            {t("panel.bindEmail")}
          </Button>
        ) : null}
        {user && !user.hasPassword ? (
          <Button data-testid="account-set-password" onClick={() => setDialog("set")}>
            {t("panel.setPassword")}
          </Button>
        ) : (
          <Button data-testid="account-change-password" onClick={() => setDialog("change")}>
            {t("panel.changePassword")}
          </Button>
        )}
        <Button kind="danger" data-testid="account-sign-out" onClick={signOut}>
          {t("panel.signOut")}
        </Button>
      </div>
      {user && !user.email ? <div className="vt-hint">{t("panel.bindHint")}</div> : null}
      {dialog ? <AccountDialog key={dialog} dialog={dialog} onClose={() => setDialog(null)} /> : null}
    </div>
  );
}

export function AccountDialogButton() {
  const { t } = useTranslation("auth");
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="vt-titlebar-button" data-testid="open-account" title={t("panel.open")} onClick={() => setOpen(true)}>
        ☺
      </button>
      <Modal open={open} title={t("panel.title")} onClose={() => setOpen(false)} width={460} testId="account-dialog">
        <AccountPanel />
      </Modal>
    </>
  );
}
