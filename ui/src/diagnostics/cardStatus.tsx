// The one status message a Diagnostics card keeps, and the text of a failed upload.
import { i18next } from "../i18n";
import { errorCodeOr } from "../base/errors";

export type StatusTone = "ok" | "err" | "muted";

export interface CardStatus {
  tone: StatusTone;
  text: string;
}

const kToneClass: Record<StatusTone, string> = { ok: "vt-ok", err: "vt-err", muted: "vt-hint" };

export function StatusLine({ status, testId }: { status: CardStatus | null; testId: string }) {
  if (status === null) return null;
  return (
    <div className={`vt-diag-status ${kToneClass[status.tone]}`} role={status.tone === "err" ? "alert" : "status"} data-testid={testId}>
      {status.text}
    </div>
  );
}

// The error's own code when it names one, else "upload_failed"; a code without a text of its own
// is shown as "upload_failed" too.
export function uploadErrorCode(error: unknown): string {
  return errorCodeOr(error, "upload_failed");
}

export function uploadErrorText(error: unknown): string {
  const key = `diagnostics:errors.${uploadErrorCode(error)}`;
  return i18next.t(i18next.exists(key) ? key : "diagnostics:errors.upload_failed");
}
