// The phone App's download codes in the pairing dialog: from this PC over the local network and
// from the cloud, with a notice when neither can be offered.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { cloudCall } from "../cloud";
import { svgImageUrl } from "../ui/svgImage";
import { invoke, listen } from "../ipc/bridge";
import { installCards, kLanApkAccessEvent, type LanInstallInfo, type ServerInstallInfo } from "./linkRules";

export function InstallCards({ lanGeneration }: { lanGeneration: number | null }) {
  const { t, i18n } = useTranslation("pairing");
  const [lan, setLan] = useState<LanInstallInfo | null>(null);
  const [server, setServer] = useState<ServerInstallInfo | null>(null);
  const [accessed, setAccessed] = useState(false);

  // asked once, and again when the advertised network changes
  const [round, setRound] = useState(0);
  const seen = useRef<number | null>(null);
  useEffect(() => {
    const previous = seen.current;
    seen.current = lanGeneration;
    if (previous !== null && lanGeneration !== null && previous !== lanGeneration) setRound((r) => r + 1);
  }, [lanGeneration]);
  useEffect(() => {
    let live = true;
    invoke<LanInstallInfo>("lan_app_install_info").then(
      (info) => live && setLan(info),
      () => live && setLan(null),
    );
    return () => {
      live = false;
    };
  }, [round]);

  useEffect(() => {
    let live = true;
    cloudCall<ServerInstallInfo>("server_app_install_info").then(
      (info) => live && setServer(info),
      () => live && setServer(null),
    );
    return () => {
      live = false;
    };
  }, [i18n.language]);

  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | undefined;
    listen(kLanApkAccessEvent, () => setAccessed(true)).then(
      (stop) => (live ? (unlisten = stop) : stop()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  const cards = installCards(lan, server);
  return (
    <div className="vt-install-cards" data-testid="install-cards">
      {cards.lan && lan ? (
        <div className="vt-card" data-testid="install-lan">
          <div className="vt-card-title">{t("install.lanTitle")}</div>
          <img className="vt-qr" alt={t("install.qr")} src={svgImageUrl(lan.qrSvg)} width={160} height={160} />
          <div className="vt-hint vt-selectable">{t("install.lanVersion", { version: lan.version, url: lan.url })}</div>
        </div>
      ) : null}
      {cards.cloud && server ? (
        <div className="vt-card" data-testid="install-cloud">
          <div className="vt-card-title">{t("install.cloudTitle")}</div>
          <img className="vt-qr" alt={t("install.qr")} src={svgImageUrl(server.qrSvg)} width={160} height={160} />
          {server.version ? <div className="vt-hint">{t("install.cloudVersion", { version: server.version })}</div> : null}
          {server.md5Short ? <div className="vt-hint vt-mono">{t("install.cloudMd5", { md5: server.md5Short })}</div> : null}
        </div>
      ) : null}
      {cards.notice ? (
        <div className="vt-hint vt-framed" data-testid={`install-${cards.notice}`}>
          {t(`install.${cards.notice}`)}
        </div>
      ) : null}
      {accessed ? (
        <div className="vt-hint vt-ok" data-testid="install-accessed">
          {t("install.accessed")}
        </div>
      ) : null}
    </div>
  );
}
