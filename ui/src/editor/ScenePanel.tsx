// The profile's scenes (choose, add, rename, remove, reorder) and the current scene's base maps:
// the one shown, and the manager that adds, removes and swaps them.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useBaseMaps } from "../cloud";
import { baseMapIdsOf, swapBaseMap } from "../guide";
import { Button } from "../ui/primitives";
import type { SceneDoc } from "../profile/profileModel";

export interface SceneActions {
  choose: (id: string) => void;
  add: () => void;
  rename: (id: string, name: string) => void;
  remove: (id: string) => void;
  move: (id: string, by: -1 | 1) => void;
}

export function SceneList({ scenes, current, actions }: { scenes: SceneDoc[]; current: string | null; actions: SceneActions }) {
  const { t } = useTranslation("editor");
  const [renaming, setRenaming] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  return (
    <nav className="vt-editor-scenes" data-testid="editor-scenes">
      <div className="vt-small-label">{t("scenes")}</div>
      <ul className="vt-list">
        {scenes.map((scene, i) => {
          const id = String(scene.id);
          const name = typeof scene.name === "string" ? scene.name : "";
          return (
            <li key={id} className={id === current ? "vt-editor-scene vt-active" : "vt-editor-scene"} data-testid={`scene-${i}`}>
              {renaming === id ? (
                <input
                  className="vt-input"
                  autoFocus
                  value={draft}
                  data-testid={`scene-name-${i}`}
                  onChange={(e) => setDraft(e.currentTarget.value)}
                  onBlur={() => {
                    actions.rename(id, draft.trim() || name);
                    setRenaming(null);
                  }}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") e.currentTarget.blur();
                    if (e.key === "Escape") setRenaming(null);
                  }}
                />
              ) : (
                <button
                  type="button"
                  className="vt-editor-scene-name"
                  onClick={() => actions.choose(id)}
                  onDoubleClick={() => {
                    setDraft(name);
                    setRenaming(id);
                  }}
                >
                  {name || t("unnamedScene")}
                </button>
              )}
              <span className="vt-editor-scene-tools">
                <Button
                  title={t("renameScene")}
                  data-testid={`scene-rename-${i}`}
                  onClick={() => {
                    setDraft(name);
                    setRenaming(id);
                  }}
                >
                  ✎
                </Button>
                <Button title={t("moveUp")} data-testid={`scene-up-${i}`} disabled={i === 0} onClick={() => actions.move(id, -1)}>
                  ↑
                </Button>
                <Button title={t("moveDown")} data-testid={`scene-down-${i}`} disabled={i === scenes.length - 1} onClick={() => actions.move(id, 1)}>
                  ↓
                </Button>
                <Button title={t("removeScene")} data-testid={`scene-remove-${i}`} disabled={scenes.length < 2} onClick={() => actions.remove(id)}>
                  ✕
                </Button>
              </span>
            </li>
          );
        })}
      </ul>
      <Button data-testid="scene-add" onClick={actions.add}>
        {t("addScene")}
      </Button>
    </nav>
  );
}

// The scene's base maps: the default one is what the editor draws on.
export function BaseMapManager({ scene, onChange }: { scene: SceneDoc; onChange: (scene: SceneDoc) => void }) {
  const { t } = useTranslation("editor");
  const { basemaps } = useBaseMaps();
  const ids = baseMapIdsOf(scene);
  const nameOf = (id: string) => basemaps.find((m) => m.id === id)?.originalFilename ?? id;
  const others = basemaps.filter((m) => !ids.includes(m.id));
  const shown = typeof scene.defaultBaseMapId === "string" ? scene.defaultBaseMapId : (ids[0] ?? null);
  const add = (id: string) => onChange({ ...scene, baseMapIds: [...ids, id], defaultBaseMapId: shown ?? id });
  const remove = (id: string) => {
    const rest = ids.filter((i) => i !== id);
    onChange({ ...scene, baseMapIds: rest, defaultBaseMapId: scene.defaultBaseMapId === id ? (rest[0] ?? null) : scene.defaultBaseMapId });
  };
  return (
    <div className="vt-editor-basemaps" data-testid="basemap-manager">
      <div className="vt-small-label">{t("baseMaps")}</div>
      {ids.length === 0 ? <div className="vt-hint">{t("noBaseMaps")}</div> : null}
      <ul className="vt-list">
        {ids.map((id) => (
          <li key={id} className="vt-editor-basemap-row" data-testid={`basemap-row-${id}`}>
            <label className="vt-editor-check">
              <input type="radio" name="vt-basemap" checked={id === shown} onChange={() => onChange({ ...scene, defaultBaseMapId: id })} />
              <span className="vt-mono">{nameOf(id)}</span>
            </label>
            <select
              className="vt-input"
              value=""
              title={t("swapBaseMap")}
              data-testid={`basemap-swap-${id}`}
              onChange={(e) => e.currentTarget.value && onChange(swapBaseMap(scene, id, e.currentTarget.value))}
            >
              <option value="">{t("swapBaseMap")}</option>
              {others.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.originalFilename}
                </option>
              ))}
            </select>
            <Button title={t("removeBaseMap")} data-testid={`basemap-remove-${id}`} onClick={() => remove(id)}>
              ✕
            </Button>
          </li>
        ))}
      </ul>
      {others.length > 0 ? (
        <select className="vt-input" value="" data-testid="basemap-add" onChange={(e) => e.currentTarget.value && add(e.currentTarget.value)}>
          <option value="">{t("addBaseMap")}</option>
          {others.map((m) => (
            <option key={m.id} value={m.id}>
              {m.originalFilename}
            </option>
          ))}
        </select>
      ) : null}
    </div>
  );
}
