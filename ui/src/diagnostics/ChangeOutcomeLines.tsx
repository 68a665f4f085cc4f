// The sentences of a bridge change, in the ok or error tone.
import type { ChangeOutcome } from "./useBridgeChange";

export function ChangeOutcomeLines({ outcome, testId }: { outcome: ChangeOutcome | null; testId: string }) {
  if (outcome === null) return null;
  return (
    <div className={outcome.ok ? "vt-diag-status vt-ok" : "vt-diag-status vt-err"} role={outcome.ok ? "status" : "alert"} data-testid={testId}>
      {outcome.texts.map((text, index) => (
        <div key={index}>{text}</div>
      ))}
    </div>
  );
}
