// The "Upload logs" card: packs the app data folder and uploads it with an optional description.
// While the upload runs the dialog cannot be closed; a failure keeps the dialog and its text.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { cloudLanguage, currentLanguage } from "../i18n";
import { invoke } from "../ipc/bridge";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { StatusLine, uploadErrorText, type CardStatus } from "./cardStatus";
import { useMounted } from "./useMounted";

export function UploadLogsCard() {
  const { t, i18n } = useTranslation("diagnostics");
  const mounted = useMounted();
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [uploading, setUploading] = useState(false);
  const [status, setStatus] = useState<CardStatus | null>(null);

  const upload = async () => {
    const description = text.trim();
    setUploading(true);
    setStatus(null);
    try {
      await invoke("feedback_upload_logs", {
        args: {
          language: cloudLanguage(currentLanguage(i18n)),
          description: description === "" ? null : description,
          title: null,
          tag: null,
          priority: [],
        },
      });
      if (!mounted.current) return;
      setStatus({ tone: "ok", text: t("uploadLogs.uploaded") });
      setOpen(false);
      setText("");
    } catch (error) {
      if (mounted.current) setStatus({ tone: "err", text: uploadErrorText(error) });
    } finally {
      if (mounted.current) setUploading(false);
    }
  };

  const close = () => {
    if (!uploading) setOpen(false);
  };

  return (
    <section className="vt-card vt-diag-card" data-testid="upload-logs">
      <div className="vt-card-title">{t("uploadLogs.title")}</div>
      <div className="vt-hint">{t("uploadLogs.description")}</div>
      <StatusLine status={open ? null : status} testId="upload-logs-status" />
      <div className="vt-diag-muted-box vt-hint">{t("uploadLogs.privacyNote")}</div>
      <div className="vt-dialog-actions">
        <Button
          kind="primary"
          data-testid="upload-logs-open"
          onClick={() => {
            setStatus(null);
            setOpen(true);
          }}
        >
          {t("uploadLogs.upload")}
        </Button>
      </div>
      <Modal open={open} title={t("uploadLogs.title")} onClose={close} width={520} dismissible={!uploading} testId="upload-logs-dialog">
        <p className="vt-hint">{t("uploadLogs.modalIntro")}</p>
        <textarea
          className="vt-diag-textarea"
          data-testid="upload-logs-text"
          rows={4}
          placeholder={t("uploadLogs.placeholder")}
          value={text}
          disabled={uploading}
          onChange={(e) => setText(e.target.value)}
        />
        <StatusLine status={open ? status : null} testId="upload-logs-dialog-status" />
        <p className="vt-hint">{t("uploadLogs.privacyNote")}</p>
        <div className="vt-dialog-actions">
          <Button data-testid="upload-logs-cancel" disabled={uploading} onClick={close}>
            {t("uploadLogs.cancel")}
          </Button>
          <Button kind="primary" data-testid="upload-logs-submit" disabled={uploading} onClick={() => void upload()}>
            {uploading ? t("uploadLogs.uploading") : t("uploadLogs.submit")}
          </Button>
        </div>
      </Modal>
    </section>
  );
}
