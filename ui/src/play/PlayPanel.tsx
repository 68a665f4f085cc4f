// The home view's panel that drives the whole road to the phone: start the session, choose a
// profile, play, stop. Every control has an access key so the road works from the keyboard.
import { useId, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { useProfiles } from "../cloud";
import { isRecord } from "../base/records";
import { fallbackDocument } from "../cloud";
import { useDevices } from "../providers";
import { useConnection } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import type { PayloadFault } from "../profile/payloadFault";
import { canChoosePhone, canPlay, canStart, canStop, phoneShown, playOutput, statusOf, type ProfileRefusal } from "./playFlow";
import { usePlay } from "./PlayProvider";

// The refusal as a sentence; the engine decoder's message keeps its own words after the place.
function refusalText(t: TFunction<"play">, { fileName: file, reason }: ProfileRefusal): string {
  if (reason.kind === "notProfile") return t("refused", { file, reason: t("notProfile") });
  if (reason.kind === "limit") return t("refused", { file, reason: t(`editor:fileLimit.${reason.limit}`) });
  if (reason.kind === "text") return t("refused", { file, reason: reason.text });
  if (reason.place === null) return t("badPayload", { file, message: reason.message });
  return t("badPayloadAt", { file, place: placeText(t, reason.place), message: reason.message });
}

function placeText(t: TFunction<"play">, { scene, field }: PayloadFault): string {
  const parts: string[] = [];
  if (scene) parts.push(scene.name === null ? t("place.scene", { number: scene.number }) : t("place.namedScene", { ...scene }));
  if (field !== null) parts.push(t("place.field", { field }));
  return parts.join(t("place.separator"));
}

export function PlayPanel() {
  const { t } = useTranslation("play");
  const { phones } = useDevices();
  const { flow, state } = usePlay();
  const connection = useConnection();
  const output = playOutput(state, connection);
  const inputId = useId();
  const phoneId = useId();
  const phone = phoneShown(state, phones);
  const status = statusOf(state);

  const onFile = (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    // Cleared so that choosing the same file again, after editing it, is read again; the field
    // shows the chosen file's name itself.
    input.value = "";
    if (file) void flow.chooseProfile(file);
  };
  const refusal = state.refusal;
  const { profiles, activeProfileId, store } = useProfiles();
  const active = profiles.find((p) => p.id === activeProfileId) ?? null;
  // The library's active profile is taken like a chosen file: its stored document, judged the same way.
  const onActive = () => {
    if (!active) return;
    void flow.chooseProfile({
      name: active.name,
      text: async () => {
        const detail = await store.getDetail(active.id);
        return JSON.stringify(isRecord(detail.configData) ? detail.configData : fallbackDocument(detail));
      },
    });
  };

  return (
    <section className="vt-play" data-testid="play-panel">
      {output.kind === "bridge" ? (
        <div className="vt-play-row" data-testid="play-phone">
          {t("onBridge", { port: output.port })}
        </div>
      ) : output.kind === "noBridgePort" ? (
        <div className="vt-play-row vt-err" data-testid="play-phone" role="alert">
          {t("noBridgePort")}
        </div>
      ) : phones.length > 1 ? (
        <div className="vt-play-row">
          <label htmlFor={phoneId}>{t("phoneLabel")}</label>
          <select
            id={phoneId}
            accessKey="f"
            data-testid="play-phone-choice"
            disabled={!canChoosePhone(state)}
            value={phone?.platformId}
            onChange={(e) => flow.choosePhone(e.currentTarget.value)}
          >
            {phone && !phones.some((p) => p.platformId === phone.platformId) ? (
              <option value={phone.platformId}>{t("phone", { name: phone.name, platformId: phone.platformId })}</option>
            ) : null}
            {phones.map((p) => (
              <option key={p.platformId} value={p.platformId}>
                {t("phone", { name: p.name, platformId: p.platformId })}
              </option>
            ))}
          </select>
        </div>
      ) : (
        <div className="vt-play-row" data-testid="play-phone">
          {phone ? t("phone", { name: phone.name, platformId: phone.platformId }) : t("noPhone")}
        </div>
      )}
      <div className="vt-play-row">
        <Button kind="primary" accessKey="s" data-testid="play-start" disabled={!canStart(state, phones, connection)} onClick={() => void flow.startSession()}>
          {t("start")}
        </Button>
      </div>
      <div className="vt-play-row" aria-busy={state.choosing} data-testid="play-profile-choice">
        <input
          id={inputId}
          className="vt-file-input"
          type="file"
          accept=".json,application/json"
          accessKey="p"
          data-testid="play-profile-input"
          onChange={onFile}
        />
        <label htmlFor={inputId} className="vt-button vt-button-plain">
          {t("profileLabel")}
        </label>
        {active ? (
          <Button data-testid="play-active-profile" onClick={onActive}>
            {t("library:useActive", { name: active.name })}
          </Button>
        ) : null}
        <span className="vt-file-name" data-testid="play-profile-file">
          {state.profile?.fileName ?? t("noFile")}
        </span>
      </div>
      {state.profile && (
        <div className="vt-play-row" data-testid="play-profile">
          {t("profile", { name: state.profile.name ?? t("untitled") })}
        </div>
      )}
      {refusal && (
        <div className="vt-play-row vt-err vt-selectable" data-testid="play-profile-refused" role="alert">
          {refusalText(t, refusal)}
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
      <div className={status.kind === "error" ? "vt-play-row vt-err" : "vt-play-row"} data-testid="play-status" role="status">
        {status.kind === "error" ? t("status.error", { code: status.code }) : t(`status.${status.kind}`)}
      </div>
    </section>
  );
}
