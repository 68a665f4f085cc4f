// The "Bridge serial write path" card: the serial link's figures, the touch-move load clamp
// switch and the serial-link run section, all following one Live/Paused switch.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { StorageKeys } from "../base/storage";
import { BridgeFiguresSection } from "./BridgeFiguresSection";
import { StatusLine } from "./cardStatus";
import { SerialRunSection } from "./SerialRunSection";
import { Switch } from "./Switch";
import { useNativeSwitch } from "./useNativeSwitch";

export function BridgeSerialCard() {
  const { t } = useTranslation("diagnostics");
  const [live, setLive] = useState(true);
  // The clamp is on unless the user switched it off.
  const clamp = useNativeSwitch(StorageKeys.esp32LoadClampOff, "esp32_set_load_clamp", false);
  return (
    <section className="vt-card vt-diag-card" data-testid="diag-card-5">
      <div className="vt-diag-row">
        <div className="vt-card-title">{t("bridgeSerial.title")}</div>
        <Switch on={live} label={live ? t("bridgeSerial.live") : t("bridgeSerial.paused")} testId="bridge-serial-live" onToggle={() => setLive(!live)} />
      </div>
      <BridgeFiguresSection live={live} />
      <div className="vt-diag-row">
        <div>{t("bridgeClamp.title")}</div>
        <Switch on={clamp.on} label={clamp.on ? t("bridgeClamp.on") : t("bridgeClamp.off")} testId="bridge-load-clamp" onToggle={clamp.toggle} />
      </div>
      <div className="vt-hint" data-testid="bridge-load-clamp-note">
        {clamp.on ? t("bridgeClamp.onNote") : t("bridgeClamp.offNote")}
      </div>
      <StatusLine status={clamp.status} testId="bridge-load-clamp-status" />
      <SerialRunSection live={live} />
    </section>
  );
}
