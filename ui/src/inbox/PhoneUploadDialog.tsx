// Screenshots from a phone on the local network: a LAN upload session shown as a QR code and an
// address, with the progress of that session's uploads.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useBaseMaps } from "../cloud";
import { isRecord } from "../base/records";
import { errorText } from "../cloud";
import { kLanUploadEvent, type BaseMap } from "../cloud";
import { invoke } from "../ipc/bridge";
import { useConnection } from "../base/connectionStore";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { LanSessionQr, useLanSession } from "../lan";

interface LanSession {
  token: string;
  bookmarkUrl: string;
  qrSvg: string;
  reachable: boolean;
}

const kSteps = ["waiting", "connected", "uploading", "done"] as const;

const kUploadCommands = { start: "lan_upload_start", stop: "lan_upload_stop", event: kLanUploadEvent };

export function PhoneUploadDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation("inbox");
  const { store } = useBaseMaps();
  const ios = useConnection().esp32Probe?.profile === "ios";
  const [step, setStep] = useState(0);
  const [stepFailure, setStepFailure] = useState<string | null>(null);
  const [received, setReceived] = useState<string[]>([]);
  const [trusted, setTrusted] = useState(false);
  const onEvent = (event: unknown, token: string | null) => {
    if (!isRecord(event) || event.token !== token) return;
    if (event.phase === "error") {
      setStepFailure(typeof event.code === "string" && event.code !== "" ? event.code : "unknown");
      return;
    }
    const at = kSteps.indexOf(event.phase as (typeof kSteps)[number]);
    if (at < 0) return;
    setStep(at);
    setStepFailure(null);
    if (event.phase === "done" && isRecord(event.basemap)) {
      const map = event.basemap as unknown as BaseMap;
      store.ingest(map);
      const name = map.originalFilename || (typeof event.filename === "string" && event.filename ? event.filename : t("untitled"));
      setReceived((all) => [name, ...all]);
    }
  };
  const {
    session,
    failure,
    restart: start,
  } = useLanSession<LanSession>(kUploadCommands, onEvent, () => {
    setStep(0);
    setStepFailure(null);
    setReceived([]);
  });

  useEffect(() => {
    invoke<unknown>("cursor_link_trusted").then(
      (answer) => setTrusted(answer !== null && answer !== undefined),
      () => {},
    );
  }, []);

  return (
    <Modal open title={t("phoneTitle")} onClose={onClose} width={420} testId="phone-upload-dialog">
      <div className="vt-hint">{ios ? t("phoneHintIos") : t("phoneHint")}</div>
      {trusted && !ios ? (
        <div className="vt-hint vt-framed" data-testid="phone-app-hint">
          {t("appHint")}
        </div>
      ) : null}
      {failure ? (
        <div className="vt-hint vt-err" role="alert" data-testid="phone-error">
          {errorText(failure, null, "inbox")}
        </div>
      ) : null}
      {session ? (
        <>
          <LanSessionQr qrSvg={session.qrSvg} address={session.bookmarkUrl} alt={t("qr")} qrTestId="phone-qr" addressTestId="phone-bookmark" />
          <div className="vt-hint">{t("bookmark")}</div>
          {!session.reachable ? (
            <div className="vt-hint vt-err" data-testid="phone-offline">
              {t("offline")}
            </div>
          ) : null}
        </>
      ) : null}
      <div className="vt-steps" data-testid="phone-steps" data-step={kSteps[step]}>
        {kSteps.map((name, index) => (
          <div key={name} className={index === step ? (stepFailure ? "vt-step vt-step-failed" : "vt-step vt-step-current") : "vt-step"}>
            {t(`steps.${name}`)}
          </div>
        ))}
      </div>
      {stepFailure ? (
        <div className="vt-hint vt-err" data-testid="phone-step-error">
          {t("stepFailed", { code: errorText(stepFailure, null, "inbox") })}
        </div>
      ) : null}
      {received.length > 0 ? (
        <div data-testid="phone-received">
          <div className="vt-hint">{t("received", { count: received.length })}</div>
          <ul className="vt-list">
            {received.slice(0, 4).map((name, i) => (
              <li key={i} className="vt-selectable">
                {name}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      <div className="vt-dialog-actions">
        <Button data-testid="phone-regenerate" onClick={() => void start()}>
          {t("regenerate")}
        </Button>
        <Button kind="primary" onClick={onClose}>
          {t("finish")}
        </Button>
      </div>
    </Modal>
  );
}
