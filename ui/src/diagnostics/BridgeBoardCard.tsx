// A card about the bridge board itself: its title and description, then either its controls for
// the chosen port or the sentence that the bridge is not connected, and what it shows in both cases.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useBridgePort } from "../bridge";

export function BridgeBoardCard(props: { testId: string; texts: string; noneTestId: string; children: (port: string) => ReactNode; after?: ReactNode }) {
  const { t } = useTranslation("diagnostics");
  const port = useBridgePort();
  return (
    <section className="vt-card vt-diag-card" data-testid={props.testId}>
      <div className="vt-card-title">{t(`${props.texts}.title`)}</div>
      <div className="vt-hint">{t(`${props.texts}.description`)}</div>
      {port === null ? (
        <div className="vt-hint vt-diag-none" data-testid={props.noneTestId}>
          {t("bridge.notConnected")}
        </div>
      ) : (
        props.children(port)
      )}
      {props.after}
    </section>
  );
}
