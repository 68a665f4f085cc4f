// The serial link's own figures in the bridge's serial write-path card: the touch-move and
// cursor rates, the writer's last window and its figures since the last reset, the firmware's
// load, the egress rates and the cursor census, read once a second while the card is live.
import { useTranslation } from "react-i18next";
import { figureRows, linkPort, type SerialLinkStatus } from "./bridgeStatus";
import { useLivePoll } from "./useLivePoll";

export function BridgeFiguresSection({ live }: { live: boolean }) {
  const { t } = useTranslation("diagnostics");
  const reading = useLivePoll<SerialLinkStatus | null>("esp32_serial_diagnostics", live);
  if (reading.kind === "none") return null;
  if (reading.kind === "failed") {
    return (
      <div className="vt-hint vt-err" role="alert" data-testid="bridge-figures-failed">
        {t("bridgeFigures.failed")}
      </div>
    );
  }
  const status = typeof reading.value === "object" && reading.value !== null ? reading.value : {};
  const port = linkPort(status);
  return (
    <div className="vt-diag-figures" data-testid="bridge-figures">
      <div className={port !== null ? "vt-hint" : "vt-hint vt-diag-none"} data-testid="bridge-figures-link">
        {port === null ? t("bridge.notConnected") : t(status.alive === true ? "bridgeFigures.linkOpen" : "bridgeFigures.linkClosed", { port })}
      </div>
      {figureRows(status).map((row) => (
        <div key={row.id} className="vt-diag-arrival-row" data-testid={`bridge-figure-${row.id}`}>
          <div>{t(row.label)}</div>
          {row.lines.map((line, index) => (
            <div key={index} className="vt-mono">
              {t(line.key, line.params)}
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}
