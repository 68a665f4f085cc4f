// The switches of the Diagnostics page: the three debug switches, the right-click menu block and
// the two raw-input options. Each is a browser-storage flag written at once; the input-to-touch
// trace and the raw-input options are also told to the native side.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { contextMenuBlocked, setContextMenuBlocked } from "../base/contextMenu";
import { reapplyIoTrace, setIoTrace } from "../base/ioTrace";
import { acceptsCoalescing, captureOverlayOn, setAcceptCoalescing, setCaptureOverlay } from "../base/rawInputOptions";
import { flagOn, setFlag, StorageKeys } from "../base/storage";
import { invoke } from "../ipc/bridge";
import { Switch } from "./Switch";

type ToggleTexts = "runtimeDebug" | "aimingDebug" | "ioTrace" | "contextMenu" | "rawInputCoalesce" | "rawInputOverlay";

// `read` gives the switch's start state from storage.
function ToggleCard({ texts, read, accessKey, onSwitch }: { texts: ToggleTexts; read: () => boolean; accessKey?: string; onSwitch: (on: boolean) => void }) {
  const { t } = useTranslation("diagnostics");
  const [on, setOn] = useState(read);
  const toggle = () => {
    onSwitch(!on);
    setOn(!on);
  };
  return (
    <section className="vt-card vt-diag-card" data-testid={`toggle-${texts}`}>
      <div className="vt-card-title">{t(`${texts}.title`)}</div>
      <div className="vt-hint">{t(`${texts}.description`)}</div>
      <div className="vt-diag-row">
        <Switch on={on} label={on ? t(`${texts}.enabled`) : t(`${texts}.disabled`)} testId={`toggle-${texts}-switch`} accessKey={accessKey} onToggle={toggle} />
      </div>
      <div className={on ? "vt-diag-status vt-ok" : "vt-diag-status vt-hint"} data-testid={`toggle-${texts}-note`}>
        {on ? t(`${texts}.onNote`) : t(`${texts}.offNote`)}
      </div>
    </section>
  );
}

function FlagCard({ texts, flag, accessKey }: { texts: ToggleTexts; flag: string; accessKey?: string }) {
  return <ToggleCard texts={texts} read={() => flagOn(flag)} accessKey={accessKey} onSwitch={(on) => setFlag(flag, on)} />;
}

export function RuntimePerfCard() {
  // Alt+R, so that the real-window tests reach it as a user with a keyboard does.
  return <FlagCard texts="runtimeDebug" flag={StorageKeys.runtimePerfLog} accessKey="r" />;
}

export function AimingDebugCard() {
  return <FlagCard texts="aimingDebug" flag={StorageKeys.aimingDebugLog} />;
}

export function IoTraceCard() {
  useEffect(() => reapplyIoTrace(invoke), []);
  return <ToggleCard texts="ioTrace" read={() => flagOn(StorageKeys.ioTraceLog)} onSwitch={(on) => setIoTrace(on, invoke)} />;
}

export function ContextMenuCard() {
  return <ToggleCard texts="contextMenu" read={contextMenuBlocked} onSwitch={setContextMenuBlocked} />;
}

export function RawInputCoalesceCard() {
  return <ToggleCard texts="rawInputCoalesce" read={acceptsCoalescing} onSwitch={(on) => setAcceptCoalescing(on, invoke)} />;
}

export function RawInputOverlayCard() {
  return <ToggleCard texts="rawInputOverlay" read={captureOverlayOn} onSwitch={(on) => setCaptureOverlay(on, invoke)} />;
}
