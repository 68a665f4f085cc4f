// The offer of a new installer: release notes, remind-later or cancel (exit for a forced
// update), and the download with its progress.
import { useTranslation } from "react-i18next";
import { invoke, windowLabel } from "../ipc/bridge";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { ReleaseNotes } from "../ui/ReleaseNotes";
import { useUpdate } from "./CloudProvider";
import { errorText } from "./errorText";
import { progressPercent } from "./updateStore";

export function UpdateDialog() {
  const { t } = useTranslation("update");
  const { pendingUpdate: update, dialogOpen, download, store } = useUpdate();
  if (!update) return null;
  const busy = download.phase === "downloading" || download.phase === "verifying";
  const percent = download.phase === "downloading" ? progressPercent(download.received, download.total) : null;
  const close = () => store.closeDialog();
  return (
    <Modal
      open={dialogOpen}
      title={t("title", { version: update.versionName })}
      onClose={close}
      dismissible={!update.force && !busy}
      testId="update-dialog"
      width={520}
    >
      <ReleaseNotes source={update.notices} />
      {download.phase === "downloading" ? (
        <div className="vt-progress" data-testid="update-progress" data-percent={percent ?? "indeterminate"}>
          <div
            className={percent === null ? "vt-progress-bar vt-progress-indeterminate" : "vt-progress-bar"}
            style={percent === null ? undefined : { width: `${percent}%` }}
          />
          <span className="vt-hint">{percent === null ? t("downloading") : t("percent", { percent })}</span>
        </div>
      ) : null}
      {download.phase === "verifying" ? <div className="vt-hint">{t("verifying")}</div> : null}
      {download.phase === "error" ? (
        <div className="vt-hint vt-err" role="alert" data-testid="update-error">
          {t("failed", { code: errorText(download.code, null, "update") })}
        </div>
      ) : null}
      <div className="vt-dialog-actions">
        {update.force ? (
          <Button onClick={() => void invoke("plugin:window|close", { label: windowLabel() }).catch(() => {})}>{t("exit")}</Button>
        ) : (
          <>
            <Button disabled={busy} data-testid="update-snooze" onClick={() => store.snooze()}>
              {t("later")}
            </Button>
            <Button disabled={busy} onClick={close}>
              {t("cancel")}
            </Button>
          </>
        )}
        <Button kind="primary" disabled={busy} data-testid="update-upgrade" onClick={() => void store.startDownload()}>
          {download.phase === "error" ? t("retry") : t("upgrade")}
        </Button>
      </div>
    </Modal>
  );
}
