// One profile of the library: cover, platform, name, version, marks, channels and age, with its
// menu.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { BaseMapImage } from "../cloud";
import { useProfiles, useUpdate } from "../cloud";
import { isRecord } from "../base/records";
import type { ProfileSummary } from "../cloud";
import { isLower } from "../cloud";
import { scenesOf } from "../profile/profileModel";
import { Button } from "../ui/primitives";
import { useAgo } from "../inbox";
import { readPlatforms } from "./libraryRules";

export type CardAction = "rename" | "duplicate" | "share" | "delete";

// Covers read from the profiles' details, kept until the profile changes.
const covers = new Map<string, { stamp: string; baseMapId: string | null }>();

function stampOf(profile: ProfileSummary): string {
  return JSON.stringify([profile.currentVersionId, profile.currentVersion, profile.updatedAt]);
}

export function coverOf(configData: unknown): string | null {
  const scene = scenesOf(configData)[0];
  if (!scene) return null;
  if (typeof scene.defaultBaseMapId === "string" && scene.defaultBaseMapId !== "") return scene.defaultBaseMapId;
  const first = Array.isArray(scene.baseMapIds) ? scene.baseMapIds[0] : undefined;
  return typeof first === "string" ? first : null;
}

function useCover(profile: ProfileSummary): string | null {
  const { store } = useProfiles();
  const stamp = stampOf(profile);
  const known = covers.get(profile.id);
  const [cover, setCover] = useState<string | null>(known?.stamp === stamp ? known.baseMapId : null);
  useEffect(() => {
    const cached = covers.get(profile.id);
    if (cached?.stamp === stamp) {
      setCover(cached.baseMapId);
      return;
    }
    let live = true;
    store.getDetail(profile.id).then(
      (detail) => {
        const baseMapId = isRecord(detail.configData) ? coverOf(detail.configData) : null;
        covers.set(profile.id, { stamp, baseMapId });
        if (live) setCover(baseMapId);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [profile.id, stamp, store]);
  return cover;
}

export function ProfileCard({
  profile,
  active,
  onSelect,
  onEdit,
  onAction,
}: {
  profile: ProfileSummary;
  active: boolean;
  onSelect: () => void;
  onEdit: () => void;
  onAction?: (action: CardAction) => void;
}) {
  const { t } = useTranslation("library");
  const { currentVersion } = useUpdate();
  const ago = useAgo();
  const cover = useCover(profile);
  const [menu, setMenu] = useState(false);
  const platform = readPlatforms()[profile.id] ?? "android";
  return (
    <div className={active ? "vt-card vt-card-active" : "vt-card"} data-testid={`profile-card-${profile.id}`} data-active={active} onClick={onSelect}>
      {cover ? <BaseMapImage id={cover} alt={profile.name} /> : <div className="vt-image-placeholder" />}
      <div className="vt-row">
        <span className="vt-card-title vt-selectable">{profile.name}</span>
        <span className="vt-hint">{t("version", { version: profile.currentVersion ?? 1 })}</span>
      </div>
      <div className="vt-chips">
        <span className="vt-chip">{t(`platform.${platform}`)}</span>
        {active ? <span className="vt-chip vt-accent-text">{t("active")}</span> : null}
        {isLower(currentVersion, profile.minClientVersion) ? <span className="vt-chip vt-err">{t("updateRequired")}</span> : null}
        {profile.channels.map((c) => (
          <span key={c} className="vt-chip">
            {t(`channels.${c}`, { defaultValue: c })}
          </span>
        ))}
      </div>
      <div className="vt-hint">{t("updated", { time: ago(profile.updatedAt) })}</div>
      <div className="vt-toolbar" onClick={(e) => e.stopPropagation()}>
        <Button
          data-testid={`profile-edit-${profile.id}`}
          onClick={() => {
            onSelect();
            onEdit();
          }}
        >
          {t("edit")}
        </Button>
        {onAction ? (
          <Button data-testid={`profile-menu-${profile.id}`} onClick={() => setMenu(!menu)}>
            ⋯
          </Button>
        ) : null}
        {menu && onAction
          ? (["rename", "duplicate", "share", "delete"] as const).map((action) => (
              <Button
                key={action}
                kind={action === "delete" ? "danger" : "plain"}
                data-testid={`profile-${action}-${profile.id}`}
                onClick={() => {
                  setMenu(false);
                  onAction(action);
                }}
              >
                {t(`menu.${action}`)}
              </Button>
            ))
          : null}
      </div>
    </div>
  );
}
