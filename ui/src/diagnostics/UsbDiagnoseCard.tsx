// The "USB diagnose" card: lists the attached USB devices into a report file and shows its
// summary; the newest report can then be uploaded for support.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { cloudLanguage, currentLanguage } from "../i18n";
import { invoke } from "../ipc/bridge";
import { Button } from "../ui/primitives";
import { UsbAccessNotice } from "../usb";
import { usbAccessOf } from "../providers";
import { StatusLine, uploadErrorText, type CardStatus } from "./cardStatus";
import { useMounted } from "./useMounted";

interface UsbDiagnoseResult {
  summary: string;
  deviceCount: number;
  usbAccess?: unknown;
}

export function UsbDiagnoseCard() {
  const { t, i18n } = useTranslation("diagnostics");
  const mounted = useMounted();
  const [running, setRunning] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [result, setResult] = useState<UsbDiagnoseResult | null>(null);
  const [status, setStatus] = useState<CardStatus | null>(null);

  const act = async (setBusy: (busy: boolean) => void, work: () => Promise<void>, failure: (error: unknown) => string) => {
    setBusy(true);
    setStatus(null);
    try {
      await work();
    } catch (error) {
      if (mounted.current) setStatus({ tone: "err", text: failure(error) });
    }
    if (mounted.current) setBusy(false);
  };

  const run = () =>
    act(
      setRunning,
      async () => {
        const answer = await invoke<UsbDiagnoseResult>("feedback_diagnose_usb");
        if (mounted.current) setResult(answer);
      },
      () => t("errors.diagnose_failed"),
    );

  const upload = () =>
    act(
      setUploading,
      async () => {
        await invoke("feedback_upload_usb_diagnose", { args: { language: cloudLanguage(currentLanguage(i18n)) } });
        if (mounted.current) setStatus({ tone: "ok", text: t("usbDiagnose.uploaded") });
      },
      uploadErrorText,
    );

  return (
    <section className="vt-card vt-diag-card" data-testid="usb-diagnose">
      <div className="vt-card-title">{t("usbDiagnose.title")}</div>
      <div className="vt-hint">{t("usbDiagnose.description")}</div>
      <StatusLine status={status} testId="usb-diagnose-status" />
      <div className="vt-dialog-actions">
        <Button kind="primary" data-testid="usb-diagnose-run" disabled={running} onClick={() => void run()}>
          {running ? t("usbDiagnose.running") : t("usbDiagnose.run")}
        </Button>
      </div>
      {result ? (
        <>
          <pre className="vt-mono vt-selectable vt-diag-result" data-testid="usb-diagnose-result">
            {result.deviceCount === 0 ? t("usbDiagnose.emptyResult") : result.summary}
          </pre>
          <UsbAccessNotice access={usbAccessOf(result.usbAccess)} />
          <div className="vt-diag-row">
            <span className="vt-hint">{t("usbDiagnose.privacyNote")}</span>
            <Button data-testid="usb-diagnose-upload" disabled={uploading} onClick={() => void upload()}>
              {uploading ? t("uploadLogs.uploading") : t("usbDiagnose.upload")}
            </Button>
          </div>
        </>
      ) : null}
    </section>
  );
}
