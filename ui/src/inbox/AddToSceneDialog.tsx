// Adds a base map to a scene of one of the user's profiles.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useProfiles } from "../cloud";
import { readError } from "../base/errors";
import type { BaseMap } from "../cloud";
import { errorText } from "../cloud";
import type { ProfileDetail } from "../cloud";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { addToScene } from "./inboxRules";
import { scenesOf } from "../profile/profileModel";

export function AddToSceneDialog({ map, onClose }: { map: BaseMap; onClose: () => void }) {
  const { t } = useTranslation("inbox");
  const { profiles, store } = useProfiles();
  const [profileId, setProfileId] = useState<string | null>(profiles[0]?.id ?? null);
  const [detail, setDetail] = useState<ProfileDetail | null>(null);
  const [sceneId, setSceneId] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!profileId) return;
    let live = true;
    setDetail(null);
    setFailure(null);
    store.getDetail(profileId).then(
      (found) => {
        if (!live) return;
        setDetail(found);
        const first = scenesOf(found.configData)[0];
        setSceneId(typeof first?.id === "string" ? first.id : null);
      },
      () => live && setFailure("not_found"),
    );
    return () => {
      live = false;
    };
  }, [profileId, store]);
  const scenes = detail ? scenesOf(detail.configData) : [];
  const confirm = async () => {
    if (!detail || !sceneId) return;
    setBusy(true);
    try {
      await addToScene(store, detail, sceneId, map.id);
      onClose();
    } catch (error) {
      setFailure(readError(error).code);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal open title={t("sceneTitle")} onClose={onClose} width={420} testId="add-to-scene-dialog">
      <label className="vt-field">
        <span className="vt-field-label">{t("profile")}</span>
        <select className="vt-input" data-testid="add-profile" value={profileId ?? ""} onChange={(e) => setProfileId(e.currentTarget.value)}>
          {profiles.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </label>
      {detail && scenes.length === 0 ? (
        <div className="vt-hint" data-testid="add-no-scenes">
          {t("noScenes")}
        </div>
      ) : null}
      {scenes.length > 0 ? (
        <label className="vt-field">
          <span className="vt-field-label">{t("scene")}</span>
          <select className="vt-input" data-testid="add-scene" value={sceneId ?? ""} onChange={(e) => setSceneId(e.currentTarget.value)}>
            {scenes.map((s) => (
              <option key={String(s.id)} value={String(s.id)}>
                {typeof s.name === "string" ? s.name : String(s.id)}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      {failure ? (
        <div className="vt-hint vt-err" role="alert" data-testid="add-error">
          {errorText(failure)}
        </div>
      ) : null}
      <div className="vt-dialog-actions">
        <Button onClick={onClose}>{t("cancel")}</Button>
        <Button kind="primary" data-testid="add-confirm" disabled={busy || !detail || !sceneId} onClick={() => void confirm()}>
          {t("add")}
        </Button>
      </div>
    </Modal>
  );
}
