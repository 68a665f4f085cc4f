// The "Bridge serial write path" card. The bridge's own serial-route figures belong to the bridge
// screens; until they exist the card holds the serial-link run section and its Live/Paused switch.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { SerialRunSection } from "./SerialRunSection";
import { Switch } from "./Switch";

export function BridgeSerialCard() {
  const { t } = useTranslation("diagnostics");
  const [live, setLive] = useState(true);
  return (
    <section className="vt-card vt-diag-card" data-testid="bridge-serial">
      <div className="vt-diag-row">
        <div className="vt-card-title">{t("bridgeSerial.title")}</div>
        <Switch
          on={live}
          label={live ? t("bridgeSerial.live") : t("bridgeSerial.paused")}
          testId="bridge-serial-live"
          onToggle={() => setLive(!live)}
        />
      </div>
      <SerialRunSection live={live} />
    </section>
  );
}
