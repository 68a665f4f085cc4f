// The profile editor's guide images: each scene's shown guide with its status, the generation
// run over the current scene or all scenes, and the save of the document.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { BaseMapImage } from "../cloud";
import { useBaseMaps } from "../cloud";
import { readError } from "../base/errors";
import { useLibraryNotice } from "../library";
import { Notice } from "../cloud";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { generateGuide, type GuideDeps } from "./guideRun";
import { guideStatus, guidesOf, shownGuide, skipReason, tasksFor, type GuideStatus, type GuideTask, type Scene } from "./guideRules";
import { renderGuide } from "./renderGuide";
import { scenesOf } from "../profile/profileModel";

type TaskState = { task: GuideTask; state: "pending" | "running" | "done" | "error"; code?: string; overBudget?: boolean };

function SceneGuide({ scene }: { scene: Scene }) {
  const { t } = useTranslation("guide");
  const { store, basemaps, guideBasemaps } = useBaseMaps();
  const guide = shownGuide(scene);
  const [status, setStatus] = useState<GuideStatus | null>(null);
  useEffect(() => {
    if (!guide) return;
    let live = true;
    void guideStatus(guide, scene, (id) => store.byId(id)).then((s) => live && setStatus(s));
    return () => {
      live = false;
    };
  }, [guide, scene, store, basemaps, guideBasemaps]);
  return (
    <div className="vt-card" data-testid={`guide-scene-${String(scene.id)}`}>
      <div className="vt-card-title">{t("scene", { name: String(scene.name ?? scene.id) })}</div>
      {guide ? (
        <>
          <BaseMapImage id={guide.guideAssetId} alt={String(scene.name ?? "")} />
          <span className="vt-chip" data-testid="guide-status" data-status={status ?? ""}>
            {status ? t(`status.${status}`) : ""}
          </span>
        </>
      ) : (
        <div className="vt-hint">{t("none")}</div>
      )}
    </div>
  );
}

// The guides of the document open in the editor; generation replaces the editor's document step
// by step, and the save is the editor's own.
export function GuidePanel({
  name,
  document,
  currentSceneId,
  onDocument,
  onSave,
}: {
  name: string;
  document: Record<string, unknown>;
  currentSceneId: string | null;
  onDocument: (next: Record<string, unknown>) => void;
  onSave: () => Promise<boolean>;
}) {
  const { t } = useTranslation("guide");
  const basemaps = useBaseMaps();
  const [tasks, setTasks] = useState<TaskState[]>([]);
  const [confirming, setConfirming] = useState<Scene[] | null>(null);
  const [skipped, setSkipped] = useState<Scene[]>([]);
  const [message, setMessage] = useState<string | null>(null);
  const notice = useLibraryNotice();
  const setDocument = onDocument;

  const scenes = scenesOf(document);
  const deps: GuideDeps = {
    imageDataUrl: (id) => basemaps.store.imageDataUrl(id, "original"),
    render: (dataUrl, mappings, pad) => renderGuide(dataUrl, mappings, pad, (type) => type),
    upload: (file) => basemaps.store.upload(file, "guide_generated"),
    baseMap: (id) => basemaps.store.byId(id),
    newId: () => crypto.randomUUID(),
    now: () => new Date(),
  };

  // Tasks run one after another, each on the document the one before left.
  const runTasks = async (list: TaskState[], start: Record<string, unknown>) => {
    let current = start;
    for (const entry of list) {
      setTasks((all) => all.map((e) => (e.task.key === entry.task.key ? { ...e, state: "running" } : e)));
      try {
        const result = await generateGuide(current, entry.task, deps);
        current = result.document;
        setDocument(current);
        setTasks((all) => all.map((e) => (e.task.key === entry.task.key ? { ...e, state: "done", overBudget: result.overBudget } : e)));
      } catch (error) {
        setTasks((all) => all.map((e) => (e.task.key === entry.task.key ? { ...e, state: "error", code: readError(error).code } : e)));
      }
    }
  };
  const begin = (chosen: Scene[]) => {
    const list = tasksFor(chosen).map((task): TaskState => ({ task, state: "pending" }));
    setTasks(list);
    setSkipped(chosen.filter((s) => skipReason(s) !== null));
    void runTasks(list, document);
  };
  const ask = (chosen: Scene[]) => (chosen.some((s) => guidesOf(s).length > 0) ? setConfirming(chosen) : begin(chosen));
  const save = async () => {
    setMessage(null);
    if (await onSave()) setMessage(t("saved"));
  };
  const first = scenes.find((s) => s.id === currentSceneId) ?? scenes[0];
  return (
    <section className="vt-guides" data-testid="guide-panel">
      <Notice notice={notice} />
      <div className="vt-section-title">
        {t("title")} · <span className="vt-selectable">{name}</span>
      </div>
      <div className="vt-toolbar">
        <Button data-testid="guide-generate-scene" disabled={!first || skipReason(first) !== null} onClick={() => first && ask([first])}>
          {t("generateScene")}
        </Button>
        <Button data-testid="guide-generate-all" disabled={scenes.length === 0} onClick={() => ask(scenes)}>
          {t("generateAll")}
        </Button>
        <Button kind="primary" data-testid="guide-save" onClick={() => void save()}>
          {t("save")}
        </Button>
      </div>
      {message ? (
        <div className="vt-hint" data-testid="guide-message">
          {message}
        </div>
      ) : null}
      {tasks.length > 0 ? (
        <ul className="vt-list" data-testid="guide-tasks">
          {skipped.map((s) => (
            <li key={`skip-${String(s.id)}`} className="vt-hint">
              {t(`skipped.${skipReason(s)}`, { name: String(s.name ?? s.id) })}
            </li>
          ))}
          {tasks.map((entry) => (
            <li key={entry.task.key} className="vt-list-row" data-testid={`guide-task-${entry.task.key}`} data-state={entry.state}>
              <span className="vt-mono">{entry.task.key}</span>
              <span>{entry.state === "error" ? t("task.error", { code: entry.code }) : t(`task.${entry.state}`)}</span>
              {entry.overBudget ? <span className="vt-err">{t("overBudget")}</span> : null}
              {entry.state === "error" ? (
                <Button
                  onClick={() => {
                    setTasks((all) => all.map((e) => (e.task.key === entry.task.key ? { ...e, state: "pending" } : e)));
                    void runTasks([entry], document);
                  }}
                >
                  {t("retry")}
                </Button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      <div className="vt-grid">
        {scenes.map((scene) => (
          <SceneGuide key={String(scene.id)} scene={scene} />
        ))}
      </div>
      {confirming ? (
        <Modal open title={t("title")} onClose={() => setConfirming(null)} width={400} testId="guide-overwrite">
          <p>{t("overwrite")}</p>
          <div className="vt-dialog-actions">
            <Button onClick={() => setConfirming(null)}>{t("cancel")}</Button>
            <Button
              kind="primary"
              data-testid="guide-overwrite-confirm"
              onClick={() => {
                const chosen = confirming;
                setConfirming(null);
                begin(chosen);
              }}
            >
              {t("confirm")}
            </Button>
          </div>
        </Modal>
      ) : null}
    </section>
  );
}
