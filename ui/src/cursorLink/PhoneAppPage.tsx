// The "Phone App" page: whether a phone is paired and online, how to install the App and what it
// adds. Every pairing action opens the pairing dialog. A phone reached through the bridge's iPhone
// and iPad profile gets the iOS variant instead.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import "./cursorLink.css";
import { bridgePortOf } from "../bridge";
import { invoke, listen } from "../ipc/bridge";
import { useConnection } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { FirewallTcpLine } from "./FirewallTcpLine";
import { IosPhoneApp } from "./IosPhoneApp";
import { useLanSummary } from "./lanState";
import {
  applyStatus,
  connectionCard,
  kCursorLinkEvent,
  kNoValue,
  kWaiting,
  readTrusted,
  shouldWarnVersion,
  type Capabilities,
  type LanInstallInfo,
  type LinkValues,
  type TrustedDevice,
} from "./linkRules";
import { PairPhoneDialog } from "./PairPhoneDialog";

type Dialog = { install: boolean } | null;

function formatWhen(iso: string, language: string): string {
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? iso : at.toLocaleString(language);
}

const kCapabilityRows = [
  ["upload", "scanQr", "oneTap"],
  ["mappings", "yes", "yes"],
  ["cursorModes", "yes", "yes"],
  ["virtualCursor", "needsApp", "yes"],
  ["calibration", "needsApp", "yes"],
] as const;

export function PhoneAppPage() {
  const connection = useConnection();
  if (connection.effectiveMethod === "esp32" && connection.esp32Probe?.profile === "ios") {
    return <IosPhoneApp port={bridgePortOf(connection)} />;
  }
  return <AppLinkPage />;
}

function AppLinkPage() {
  const { t, i18n } = useTranslation("phoneApp");
  const [status, setStatus] = useState<LinkValues>(kWaiting);
  const [trusted, setTrusted] = useState<TrustedDevice | null>(null);
  const [capabilities, setCapabilities] = useState<Capabilities | null>(null);
  const [install, setInstall] = useState<LanInstallInfo | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const lan = useLanSummary(null);

  const reload = useCallback(() => {
    invoke("cursor_link_trusted").then(
      (answer) => setTrusted(readTrusted(answer)),
      () => {},
    );
    invoke("cursor_link_status").then(
      (answer) => setStatus(applyStatus(answer)),
      () => {},
    );
  }, []);

  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | undefined;
    invoke<Capabilities>("cursor_link_capabilities").then(
      (c) => live && setCapabilities(c),
      () => {},
    );
    invoke<LanInstallInfo>("lan_app_install_info").then(
      (info) => live && setInstall(info),
      () => {},
    );
    reload();
    listen(kCursorLinkEvent, () => reload()).then(
      (stop) => (live ? (unlisten = stop) : stop()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [reload]);

  const close = () => {
    setDialog(null);
    reload();
  };

  const card = connectionCard(status, trusted);
  const desktop = capabilities?.desktopVersion || kNoValue;
  const packaged = install !== null && install.available;

  return (
    <div className="vt-phone-app" data-testid="phone-app">
      <div className="vt-hint">{t("subtitle")}</div>
      <div className="vt-card" data-testid="phone-connection" data-line={card.kind === "phone" ? card.line : "none"}>
        <div className="vt-card-title">{t("connection")}</div>
        {card.kind === "phone" ? (
          <>
            <div className="vt-selectable" data-testid="phone-connection-name">
              {card.name ?? t("pairing:phone")}
            </div>
            <div className="vt-hint" data-testid="phone-connection-line">
              {t(card.line)}
            </div>
            <div className="vt-hint vt-selectable" data-testid="phone-connection-versions">
              {t("versions", { app: card.appVersion ?? kNoValue, desktop })}
            </div>
            {card.lastConnectedAt ? (
              <div className="vt-hint" data-testid="phone-connection-last">
                {t("lastConnected", { when: formatWhen(card.lastConnectedAt, i18n.language) })}
              </div>
            ) : null}
            {card.mismatch ? (
              <div className="vt-hint vt-err" data-testid="phone-connection-mismatch">
                {t("mismatch")}
              </div>
            ) : null}
            <Button data-testid="phone-manage" onClick={() => setDialog({ install: false })}>
              {t("manage")}
            </Button>
          </>
        ) : (
          <>
            <div data-testid="phone-connection-none">{t("none")}</div>
            <div className="vt-hint">{t("noneHint")}</div>
            <Button kind="primary" data-testid="phone-pair" accessKey="k" onClick={() => setDialog({ install: false })}>
              {t("pair")}
            </Button>
          </>
        )}
      </div>
      <div className="vt-card" data-testid="phone-install">
        <div className="vt-card-title">{t("installTitle")}</div>
        <div className="vt-hint">{packaged ? t("packaged", { version: install.version }) : t("noPackage")}</div>
        {shouldWarnVersion(card, status, capabilities) && card.kind === "phone" ? (
          <div className="vt-hint vt-err" data-testid="phone-install-warning">
            {t("versionWarning", { app: card.appVersion, bundled: capabilities?.bundledAppVersion })}
          </div>
        ) : null}
        <FirewallTcpLine tcp={lan.tcp} testId="phone-firewall-tcp" />
        {packaged ? (
          <Button data-testid="phone-show-install" onClick={() => setDialog({ install: true })}>
            {t("showInstall")}
          </Button>
        ) : null}
      </div>
      <div className="vt-card" data-testid="phone-capabilities">
        <div className="vt-card-title">{t("capabilitiesTitle")}</div>
        <table className="vt-table">
          <thead>
            <tr>
              <th>{t("columns.capability")}</th>
              <th>{t("columns.browser")}</th>
              <th>{t("columns.app")}</th>
            </tr>
          </thead>
          <tbody>
            {kCapabilityRows.map(([row, browser, app]) => (
              <tr key={row}>
                <td>{t(`rows.${row}`)}</td>
                <td>{t(`cells.${browser}`)}</td>
                <td>{t(`cells.${app}`)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="vt-card" data-testid="phone-help">
        <div className="vt-card-title">{t("helpTitle")}</div>
        <div className="vt-hint">{t("helpUninstall")}</div>
        <div className="vt-hint">{t("helpSingle")}</div>
      </div>
      {dialog ? <PairPhoneDialog onClose={close} installOpen={dialog.install} /> : null}
    </div>
  );
}
