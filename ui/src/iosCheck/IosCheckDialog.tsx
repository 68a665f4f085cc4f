// The bridge's iOS check: an iOS-check session shown as a QR code and its address, and what the
// phone's check page reports of that session (device, iOS version, screen, fingers, pointer, keys).
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { LanSessionQr, useLanSession } from "../lan";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { applyIosCheckEvent, kInitialIosCheck, type IosCheckState } from "./iosCheckRules";

export const kIosCheckEvent = "vokta://ios-check";
const kIosCheckCommands = { start: "lan_ios_check_start", stop: "lan_ios_check_stop", event: kIosCheckEvent };

interface IosCheckSession {
  url: string;
  token: string;
  qrSvg: string;
}

const kLines = ["oneTouch", "twoTouches", "pointer", "key"] as const;

function lineSeen(state: IosCheckState, line: (typeof kLines)[number]): boolean {
  if (line === "oneTouch") return state.oneTouch;
  if (line === "twoTouches") return state.twoTouches;
  return line === "pointer" ? state.pointerSeen : state.keySeen;
}

export function IosCheckDialog({ onClose, onReport }: { onClose: () => void; onReport?: (state: IosCheckState) => void }) {
  const { t } = useTranslation("iosCheck");
  const [check, setCheck] = useState<IosCheckState>(kInitialIosCheck);
  const {
    session,
    failure,
    restart: start,
  } = useLanSession<IosCheckSession>(
    kIosCheckCommands,
    (payload, token) => setCheck((state) => applyIosCheckEvent(state, payload, token)),
    () => setCheck(kInitialIosCheck),
  );

  useEffect(() => {
    if (check !== kInitialIosCheck) onReport?.(check);
  }, [check, onReport]);

  const device = check.device ?? t("unknownDevice");
  const heard = check !== kInitialIosCheck;
  return (
    <Modal open title={t("title")} onClose={onClose} width={440} testId="ios-check-dialog">
      <div className="vt-hint">{t("hint")}</div>
      {failure ? (
        <div className="vt-hint vt-err" role="alert" data-testid="ios-check-error">
          {t("failed", { code: failure })}
        </div>
      ) : null}
      {session ? (
        <>
          <LanSessionQr qrSvg={session.qrSvg} address={session.url} alt={t("qr")} qrTestId="ios-check-qr" addressTestId="ios-check-url" />
        </>
      ) : null}
      {!heard ? (
        <div className="vt-hint" data-testid="ios-check-waiting">
          {t("waiting")}
        </div>
      ) : null}
      {check.device !== null || check.iosVersion !== null ? (
        <div data-testid="ios-check-device">
          {check.iosVersion !== null ? t("device", { device, version: check.iosVersion }) : t("deviceUnknownVersion", { device })}
        </div>
      ) : null}
      {check.screen ? (
        <div className="vt-hint" data-testid="ios-check-screen">
          {t("screen", check.screen)}
        </div>
      ) : null}
      {check.oldIos ? (
        <div className="vt-hint vt-err" role="alert" data-testid="ios-check-old">
          {t("oldIos")}
        </div>
      ) : null}
      <ul className="vt-list" data-testid="ios-check-lines">
        {kLines.map((line) => {
          const seen = lineSeen(check, line);
          return (
            <li key={line} data-line={line} data-seen={seen ? "true" : "false"}>
              <span className={seen ? "vt-ok" : undefined}>{seen ? "✓" : "○"}</span> {t(`lines.${line}`)} · {seen ? t("seen") : t("notSeen")}
            </li>
          );
        })}
      </ul>
      {check.mostTouches > 0 ? (
        <div className="vt-hint" data-testid="ios-check-most">
          {t("mostTouches", { count: check.mostTouches })}
        </div>
      ) : null}
      <div className="vt-dialog-actions">
        <Button data-testid="ios-check-restart" onClick={() => void start()}>
          {t("restart")}
        </Button>
        <Button kind="primary" onClick={onClose}>
          {t("close")}
        </Button>
      </div>
    </Modal>
  );
}
