// The "Serial write-path per-second log" card: a stored switch that has the serial writer log
// its one-second windows.
import { useTranslation } from "react-i18next";
import { StorageKeys } from "../base/storage";
import { useBridgePort } from "../bridge";
import { StatusLine } from "./cardStatus";
import { Switch } from "./Switch";
import { useNativeSwitch } from "./useNativeSwitch";

export function WriteWindowLogCard() {
  const { t } = useTranslation("diagnostics");
  const port = useBridgePort();
  const { on, status, toggle } = useNativeSwitch(StorageKeys.serialWriteWindowLog, "esp32_set_write_window_log", true);
  return (
    <section className="vt-card vt-diag-card" data-testid="diag-card-16">
      <div className="vt-card-title">{t("writeWindowLog.title")}</div>
      <div className="vt-hint">{t("writeWindowLog.description")}</div>
      <div className="vt-diag-row">
        <Switch on={on} label={on ? t("writeWindowLog.enabled") : t("writeWindowLog.disabled")} testId="write-window-log-switch" onToggle={toggle} />
      </div>
      <div className={on ? "vt-diag-status vt-ok" : "vt-diag-status vt-hint"} data-testid="write-window-log-note">
        {on ? t("writeWindowLog.onNote") : t("writeWindowLog.offNote")}
      </div>
      {port === null ? (
        <div className="vt-hint vt-diag-none" data-testid="write-window-log-none">
          {t("writeWindowLog.notConnected")}
        </div>
      ) : null}
      <StatusLine status={status} testId="write-window-log-status" />
    </section>
  );
}
