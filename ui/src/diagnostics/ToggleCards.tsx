// The three debug switches of the Diagnostics page. Each is a browser-storage flag written at
// once; only the input-to-touch trace is also told to the engine.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { reapplyIoTrace, setIoTrace } from "../app/ioTrace";
import { flagOn, setFlag, StorageKeys } from "../app/storage";
import { invoke } from "../ipc/bridge";
import { Switch } from "./Switch";

type ToggleTexts = "runtimeDebug" | "aimingDebug" | "ioTrace";

function ToggleCard({
  texts,
  flag,
  accessKey,
  onSwitch,
}: {
  texts: ToggleTexts;
  flag: string;
  accessKey?: string;
  onSwitch: (on: boolean) => void;
}) {
  const { t } = useTranslation("diagnostics");
  const [on, setOn] = useState(() => flagOn(flag));
  const toggle = () => {
    onSwitch(!on);
    setOn(!on);
  };
  return (
    <section className="vt-card vt-diag-card" data-testid={`toggle-${texts}`}>
      <div className="vt-card-title">{t(`${texts}.title`)}</div>
      <div className="vt-hint">{t(`${texts}.description`)}</div>
      <div className="vt-diag-row">
        <Switch
          on={on}
          label={on ? t(`${texts}.enabled`) : t(`${texts}.disabled`)}
          testId={`toggle-${texts}-switch`}
          accessKey={accessKey}
          onToggle={toggle}
        />
      </div>
      <div className={on ? "vt-diag-status vt-ok" : "vt-diag-status vt-hint"} data-testid={`toggle-${texts}-note`}>
        {on ? t(`${texts}.onNote`) : t(`${texts}.offNote`)}
      </div>
    </section>
  );
}

export function RuntimePerfCard() {
  // Alt+R, so that the real-window tests reach it as a user with a keyboard does.
  return (
    <ToggleCard
      texts="runtimeDebug"
      flag={StorageKeys.runtimePerfLog}
      accessKey="r"
      onSwitch={(on) => setFlag(StorageKeys.runtimePerfLog, on)}
    />
  );
}

export function AimingDebugCard() {
  return <ToggleCard texts="aimingDebug" flag={StorageKeys.aimingDebugLog} onSwitch={(on) => setFlag(StorageKeys.aimingDebugLog, on)} />;
}

export function IoTraceCard() {
  useEffect(() => reapplyIoTrace(invoke), []);
  return <ToggleCard texts="ioTrace" flag={StorageKeys.ioTraceLog} onSwitch={(on) => setIoTrace(on, invoke)} />;
}
