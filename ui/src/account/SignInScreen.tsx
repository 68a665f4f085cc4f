// Sign-in and registration by e-mail code or user name, with the local checks made before a
// registration is sent.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useSession } from "../cloud";
import { developerMessageOf } from "../cloud";
import { readError } from "../base/errors";
import { errorText } from "../cloud";
import type { SessionIdentity } from "../cloud";
import { Button } from "../ui/primitives";
import { registrationProblem, showsConfirmation, type SignInFields, type SignInMethod, type SignInTab } from "./signInRules";
import { useCountdown } from "./useCountdown";

export const kResendSeconds = 60;

export interface Failure {
  code: string;
  developerMessage: string | null;
}

export function failureOf(error: unknown): Failure {
  return { code: readError(error).code, developerMessage: developerMessageOf(error) };
}

export function FailureText({ failure }: { failure: Failure | null }) {
  if (!failure) return null;
  return (
    <div className="vt-hint vt-err" role="alert" data-testid="auth-error" data-code={failure.code}>
      {errorText(failure.code, failure.developerMessage, "auth")}
    </div>
  );
}

const kEmpty: SignInFields = { email: "", code: "", username: "", password: "", confirm: "", showPassword: false };

export function Field({ label, testId, ...input }: { label: string; testId: string } & React.InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className="vt-field">
      <span className="vt-field-label">{label}</span>
      <input className="vt-input" data-testid={testId} {...input} />
    </label>
  );
}

export function SendCodeButton({
  email,
  purpose,
  busy,
  onSent,
  onFailure,
}: {
  email: string;
  purpose: "login" | "register" | "bind";
  busy: boolean;
  onSent: () => void;
  onFailure: (failure: Failure) => void;
}) {
  const { t } = useTranslation("auth");
  const { store } = useSession();
  const [left, startCountdown] = useCountdown();
  const [sending, setSending] = useState(false);
  const send = async () => {
    setSending(true);
    try {
      await store.sendEmailCode(email.trim(), purpose);
      startCountdown(kResendSeconds);
      onSent();
    } catch (error) {
      onFailure(failureOf(error));
    } finally {
      setSending(false);
    }
  };
  return (
    <Button data-testid="auth-send-code" disabled={email.trim() === "" || busy || sending || left > 0} onClick={() => void send()}>
      {left > 0 ? t("resendIn", { seconds: left }) : t("sendCode")}
    </Button>
  );
}

export function SignInScreen() {
  const { t } = useTranslation("auth");
  const { store } = useSession();
  const [tab, setTab] = useState<SignInTab>("login");
  const [method, setMethod] = useState<SignInMethod>("email");
  const [fields, setFields] = useState<SignInFields>(kEmpty);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<Failure | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const set = (key: keyof SignInFields) => (e: React.ChangeEvent<HTMLInputElement>) =>
    setFields({ ...fields, [key]: key === "showPassword" ? e.currentTarget.checked : e.currentTarget.value });

  const run = async (operation: () => Promise<SessionIdentity | void>, success?: string) => {
    setBusy(true);
    setFailure(null);
    setMessage(null);
    try {
      const identity = await operation();
      const merged = identity?.mergeStatus;
      if (merged && (merged.mergedProfiles > 0 || merged.mergedBasemaps > 0)) {
        setMessage(t("merged", { profiles: merged.mergedProfiles, basemaps: merged.mergedBasemaps }));
      } else if (success) setMessage(success);
    } catch (error) {
      setFailure(failureOf(error));
    } finally {
      setBusy(false);
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (tab === "register") {
      const problem = registrationProblem(method, fields);
      if (problem) {
        setMessage(null);
        setFailure({ code: problem, developerMessage: null });
        return;
      }
    }
    const username = fields.username.trim();
    const email = fields.email.trim();
    const code = fields.code.trim();
    if (tab === "login" && method === "email") void run(() => store.loginEmail(email, code));
    else if (tab === "login") void run(() => store.loginUsername(username, fields.password));
    else if (method === "email") void run(() => store.registerEmail(email, code, username || undefined, fields.password || undefined));
    else void run(() => store.registerUsername(username, fields.password));
  };

  const passwordType = fields.showPassword ? "text" : "password";
  const byEmail = method === "email";
  return (
    <form className="vt-signin" data-testid="signin-screen" onSubmit={submit}>
      <div className="vt-tabs" role="tablist">
        {(["login", "register"] as const).map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={tab === name}
            data-testid={`auth-tab-${name}`}
            className={tab === name ? "vt-tab vt-tab-current" : "vt-tab"}
            onClick={() => {
              setTab(name);
              setFailure(null);
              setMessage(null);
            }}
          >
            {t(`tabs.${name}`)}
          </button>
        ))}
      </div>
      <div className="vt-segmented">
        {(["email", "username"] as const).map((name) => (
          <Button
            key={name}
            active={method === name}
            data-testid={`auth-method-${name}`}
            onClick={() => {
              setMethod(name);
              setFailure(null);
            }}
          >
            {t(`methods.${name}`)}
          </Button>
        ))}
      </div>
      {byEmail ? (
        <>
          <Field label={t("email")} testId="auth-email" type="email" value={fields.email} onChange={set("email")} autoComplete="email" />
          <div className="vt-row">
            <Field label={t("code")} testId="auth-code" value={fields.code} onChange={set("code")} inputMode="numeric" />
            <SendCodeButton email={fields.email} purpose={tab} busy={busy} onSent={() => setMessage(t("codeSent"))} onFailure={setFailure} />
          </div>
        </>
      ) : null}
      {!byEmail || tab === "register" ? (
        <Field
          label={byEmail ? t("usernameOptional") : t("username")}
          testId="auth-username"
          value={fields.username}
          onChange={set("username")}
          autoComplete="username"
        />
      ) : null}
      {!byEmail || tab === "register" ? (
        <Field
          label={byEmail ? t("passwordOptional") : t("password")}
          testId="auth-password"
          type={passwordType}
          value={fields.password}
          onChange={set("password")}
        />
      ) : null}
      {showsConfirmation(tab, method, fields) ? (
        <Field label={t("confirm")} testId="auth-confirm" type="password" value={fields.confirm} onChange={set("confirm")} />
      ) : null}
      {!byEmail || tab === "register" ? (
        <label className="vt-check">
          <input type="checkbox" data-testid="auth-show-password" checked={fields.showPassword} onChange={set("showPassword")} />
          {t("showPassword")}
        </label>
      ) : null}
      <FailureText failure={failure} />
      {message ? (
        <div className="vt-hint vt-ok" data-testid="auth-message">
          {message}
        </div>
      ) : null}
      {busy ? (
        <div className="vt-hint" role="status" data-testid="auth-waiting">
          {t("waiting")}
        </div>
      ) : null}
      <div className="vt-dialog-actions">
        {tab === "login" && byEmail ? (
          <Button
            data-testid="auth-forgot"
            disabled={fields.email.trim() === "" || busy}
            onClick={() => void run(() => store.requestPasswordReset(fields.email.trim()), t("resetSent"))}
          >
            {t("forgot")}
          </Button>
        ) : null}
        <Button kind="primary" type="submit" data-testid="auth-submit" disabled={busy}>
          {tab === "login" ? t("submitLogin") : t("submitRegister")}
        </Button>
      </div>
    </form>
  );
}
