// The two cards that change a setting of the bridge, its name or its profile, share their frame:
// the controls for the chosen port, the restart hint while a change runs, then the change's
// sentences in the ok or error tone.
import type { ComponentType, ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useBoardChange, useOutcomeSentences, type BoardChange, type Setting } from "../bridge";
import { BridgeBoardCard } from "./BridgeBoardCard";

export type ChangeControlsProps = { port: string; change: BoardChange };

const kTexts: Record<Setting, string> = { name: "bridgeName", profile: "bridgeProfile" };

function ChangeOutcomeLines({ change, of }: { change: BoardChange; of: Setting }) {
  const { t } = useTranslation("diagnostics");
  const sentences = useOutcomeSentences(change.outcome);
  const { busy, outcome } = change;
  return (
    <>
      {busy ? (
        <div className="vt-hint" data-testid={`bridge-${of}-busy`}>
          {t("bridge.restarting")}
        </div>
      ) : null}
      {outcome === null ? null : (
        <div
          className={outcome.ok ? "vt-diag-status vt-ok" : "vt-diag-status vt-err"}
          role={outcome.ok ? "status" : "alert"}
          data-testid={`bridge-${of}-outcome`}
        >
          {sentences.map((line, index) => (
            <div key={index}>{line}</div>
          ))}
        </div>
      )}
    </>
  );
}

function ChangeControls({ port, of, Controls }: { port: string; of: Setting; Controls: ComponentType<ChangeControlsProps> }) {
  const change = useBoardChange();
  return (
    <>
      <Controls port={port} change={change} />
      <ChangeOutcomeLines change={change} of={of} />
    </>
  );
}

export function BridgeChangeCard(props: { of: Setting; testId: string; Controls: ComponentType<ChangeControlsProps>; after?: ReactNode }) {
  const { of, Controls } = props;
  return (
    <BridgeBoardCard testId={props.testId} texts={kTexts[of]} noneTestId={`bridge-${of}-none`} after={props.after}>
      {(port) => <ChangeControls key={port} port={port} of={of} Controls={Controls} />}
    </BridgeBoardCard>
  );
}
