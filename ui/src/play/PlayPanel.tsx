// The home view's panel that drives the whole road to the phone: start the session, choose a
// profile, play, stop. Every control has an access key so the road works from the keyboard.
import { useId, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { useDevices } from "../providers/DeviceProvider";
import { Button } from "../ui/primitives";
import { canPlay, canStart, canStop, statusOf } from "./playFlow";
import { usePlay } from "./PlayProvider";

export function PlayPanel() {
  const { t } = useTranslation("play");
  const { phones } = useDevices();
  const { flow, state } = usePlay();
  const inputId = useId();
  const phone = phones[0];
  const status = statusOf(state);

  const onFile = (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    // Cleared so that choosing the same file again, after editing it, is read again.
    input.value = "";
    if (!file) return;
    file.text().then(
      (text) => flow.chooseProfile(text),
      () => flow.chooseProfile(""),
    );
  };

  return (
    <section className="vt-play" data-testid="play-panel">
      <div className="vt-play-row" data-testid="play-phone">
        {phone ? t("phone", { name: phone.name, platformId: phone.platformId }) : t("noPhone")}
      </div>
      <div className="vt-play-row">
        <Button
          kind="primary"
          accessKey="s"
          data-testid="play-start"
          disabled={!canStart(state, phones)}
          onClick={() => void flow.startSession()}
        >
          {t("start")}
        </Button>
      </div>
      <div className="vt-play-row">
        <label htmlFor={inputId}>{t("profileLabel")}</label>
        <input
          id={inputId}
          type="file"
          accept=".json,application/json"
          accessKey="p"
          data-testid="play-profile-input"
          onChange={onFile}
        />
      </div>
      {(state.profile || state.profileRefused) && (
        <div className={state.profile ? "vt-play-row" : "vt-play-row vt-err"} data-testid="play-profile">
          {state.profile ? t("profile", { name: state.profile.name ?? t("untitled") }) : t("notProfile")}
        </div>
      )}
      <div className="vt-play-row">
        <Button accessKey="g" data-testid="play-play" disabled={!canPlay(state)} onClick={() => void flow.play()}>
          {t("play")}
        </Button>
        <Button kind="danger" accessKey="x" data-testid="play-stop" disabled={!canStop(state)} onClick={() => void flow.stop()}>
          {t("stop")}
        </Button>
      </div>
      <div
        className={status.kind === "error" ? "vt-play-row vt-err" : "vt-play-row"}
        data-testid="play-status"
        role="status"
      >
        {status.kind === "error" ? t("status.error", { code: status.code }) : t(`status.${status.kind}`)}
      </div>
    </section>
  );
}
