// The main window's own title bar: brand, connection pill, settings and help, and the window
// controls when the platform draws none of its own.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { AccountDialogButton } from "../account";
import { invoke, listen, windowLabel } from "../ipc/bridge";
import { useDevices } from "../providers";
import { usePlatformCapabilities } from "../providers";
import { useUpdate } from "../cloud";
import { useVerification } from "../providers";
import { useConnection } from "../base/connectionStore";
import { StatusDot } from "../ui/primitives";
import { HelpDialog } from "./HelpDialog";
import { statusPill } from "./statusPill";

export const kWindowResizedEvent = "vokta://window-resized";
const drag = { "data-vokta-drag-region": "" };

function WindowControls() {
  const { t } = useTranslation("titlebar");
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | undefined;
    const refresh = () =>
      invoke<boolean>("plugin:window|is_maximized", { label: windowLabel() }).then(
        (answer) => live && setMaximized(answer === true),
        () => {},
      );
    void refresh();
    listen(kWindowResizedEvent, () => void refresh(), { kind: "Window", label: windowLabel() }).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => {},
    );
    // The page is resized with its window, also when the shell announces nothing.
    const onResize = () => void refresh();
    window.addEventListener("resize", onResize);
    return () => {
      live = false;
      stop?.();
      window.removeEventListener("resize", onResize);
    };
  }, []);
  const run = (operation: string) => () => {
    invoke(`plugin:window|${operation}`, { label: windowLabel() }).catch(() => {});
  };
  return (
    <div className="vt-window-controls">
      <button type="button" className="vt-window-control" title={t("window.minimize")} onClick={run("minimize")}>
        –
      </button>
      <button
        type="button"
        className="vt-window-control"
        data-testid="window-maximize"
        title={t(maximized ? "window.restore" : "window.maximize")}
        onClick={run("toggle_maximize")}
      >
        {maximized ? "❐" : "□"}
      </button>
      <button type="button" className="vt-window-control vt-window-close" title={t("window.close")} onClick={run("close")}>
        ✕
      </button>
    </div>
  );
}

export function TitleBar({ onOpenSettings }: { onOpenSettings: () => void }) {
  const { t } = useTranslation("titlebar");
  const { t: tc } = useTranslation("common");
  const capabilities = usePlatformCapabilities();
  const update = useUpdate();
  const devices = useDevices();
  const connection = useConnection();
  const [help, setHelp] = useState(false);
  const { isReady } = useVerification();
  const pill = statusPill({ connection, devices, isReady });
  const running = pill.state === "running";

  return (
    <>
      <header className="vt-titlebar" {...drag}>
        {capabilities?.hasNativeTrafficLights ? <div className="vt-traffic-spacer" /> : null}
        <div className="vt-brand" {...drag}>
          <span className="vt-brand-logo" aria-hidden="true" />
          <span className="vt-brand-name">{tc("appName")}</span>
          {update.currentVersion !== null ? (
            <span className="vt-brand-version" data-testid="titlebar-version">
              {tc("version", { version: update.currentVersion })}
            </span>
          ) : null}
        </div>
        <div className="vt-titlebar-middle" {...drag}>
          <div className={running ? "vt-pill vt-pill-running" : "vt-pill"} data-testid="status-pill" data-state={pill.state}>
            <StatusDot color={pill.dotColor} glow={pill.glow} />
            <span className="vt-pill-label">{"key" in pill.label ? t(pill.label.key) : pill.label.text}</span>
            <span className="vt-pill-status">{t(pill.statusKey)}</span>
          </div>
        </div>
        <button
          type="button"
          className="vt-titlebar-button"
          data-testid="open-settings"
          accessKey="o"
          title={t(update.hasUpdate ? "settingsUpdate" : "settings")}
          onClick={onOpenSettings}
        >
          ⚙{update.hasUpdate ? <span className="vt-update-dot" data-testid="update-dot" /> : null}
        </button>
        <AccountDialogButton />
        <button type="button" className="vt-titlebar-button" data-testid="open-help" title={t("help")} onClick={() => setHelp(true)}>
          ?
        </button>
        {capabilities?.windowControls === "custom" ? <WindowControls /> : null}
      </header>
      {help ? <HelpDialog onClose={() => setHelp(false)} /> : null}
    </>
  );
}
