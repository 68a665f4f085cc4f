// The sentences of a bridge change, in the ok or error tone and in the interface's language.
import { useTranslation } from "react-i18next";
import type { ChangeOutcome } from "./useBridgeChange";

export function ChangeOutcomeLines({ outcome, testId }: { outcome: ChangeOutcome | null; testId: string }) {
  const { t } = useTranslation("diagnostics");
  if (outcome === null) return null;
  return (
    <div className={outcome.ok ? "vt-diag-status vt-ok" : "vt-diag-status vt-err"} role={outcome.ok ? "status" : "alert"} data-testid={testId}>
      {outcome.lines.map((line, index) => (
        <div key={index}>{t(line.key, line.whatKey ? { ...line.params, what: t(line.whatKey) } : line.params)}</div>
      ))}
    </div>
  );
}
