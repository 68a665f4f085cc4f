// The profile editor's guide images: each scene's shown guide with its status, the generation
// run over one or all scenes, and the save of the document.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { BaseMapImage } from "../cloud/CachedImage";
import { useBaseMaps, useProfiles } from "../cloud/CloudProvider";
import { errorCodeOf, isRecord } from "../cloud/cloudCall";
import { errorText } from "../cloud/errorText";
import { fallbackDocument, type ProfileDetail } from "../cloud/profileStore";
import { useNavigation } from "../frame/navigation";
import { useLibraryNotice } from "../library/libraryHooks";
import { Notice } from "../library/Notice";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { generateGuide, type GuideDeps } from "./guideRun";
import { guideStatus, guidesOf, shownGuide, skipReason, tasksFor, withoutStaleGuides, type GuideStatus, type GuideTask, type Scene } from "./guideRules";
import { renderGuide } from "./renderGuide";

type TaskState = { task: GuideTask; state: "pending" | "running" | "done" | "error"; code?: string; overBudget?: boolean };

function scenesOf(document: Record<string, unknown> | null): Scene[] {
  return document && Array.isArray(document.scenes) ? document.scenes.filter(isRecord) : [];
}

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
          <span className="vt-chip" data-testid="guide-status" data-status={status ?? ""}>{status ? t(`status.${status}`) : ""}</span>
        </>
      ) : (
        <div className="vt-hint">{t("none")}</div>
      )}
    </div>
  );
}

export function GuidePanel() {
  const { t } = useTranslation("guide");
  const { editingProfileId } = useNavigation();
  const profiles = useProfiles();
  const basemaps = useBaseMaps();
  const [profile, setProfile] = useState<ProfileDetail | null>(null);
  const [document, setDocument] = useState<Record<string, unknown> | null>(null);
  const [baseVersion, setBaseVersion] = useState(1);
  const [tasks, setTasks] = useState<TaskState[]>([]);
  const [confirming, setConfirming] = useState<Scene[] | null>(null);
  const [skipped, setSkipped] = useState<Scene[]>([]);
  const [message, setMessage] = useState<string | null>(null);
  const notice = useLibraryNotice();

  useEffect(() => {
    if (!editingProfileId) return;
    let live = true;
    profiles.store.getDetail(editingProfileId).then((detail) => {
      if (!live) return;
      setProfile(detail);
      setDocument(isRecord(detail.configData) ? detail.configData : fallbackDocument(detail, true));
      setBaseVersion(detail.currentVersion ?? 1);
    }, (error) => live && setMessage(errorText(errorCodeOf(error))));
    return () => {
      live = false;
    };
  }, [editingProfileId, profiles.store]);

  if (!editingProfileId) return <div className="vt-hint">{t("noProfile")}</div>;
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
        setTasks((all) => all.map((e) => (e.task.key === entry.task.key ? { ...e, state: "error", code: errorCodeOf(error) } : e)));
      }
    }
  };
  const begin = (chosen: Scene[]) => {
    const list = tasksFor(chosen).map((task): TaskState => ({ task, state: "pending" }));
    setTasks(list);
    setSkipped(chosen.filter((s) => skipReason(s) !== null));
    if (document) void runTasks(list, document);
  };
  const ask = (chosen: Scene[]) => (chosen.some((s) => guidesOf(s).length > 0) ? setConfirming(chosen) : begin(chosen));
  const save = async () => {
    if (!document || !profile) return;
    setMessage(null);
    try {
      const saved = await profiles.store.save(profile.id, baseVersion, withoutStaleGuides(document));
      setDocument(isRecord(saved.configData) ? saved.configData : withoutStaleGuides(document));
      setBaseVersion(saved.currentVersion ?? baseVersion + 1);
      setMessage(t("saved"));
    } catch (error) {
      const code = errorCodeOf(error);
      setMessage(code === "version_conflict" ? t("conflict") : errorText(code, error instanceof Error ? error.message : null));
    }
  };
  const first = scenes[0];
  return (
    <section className="vt-guides" data-testid="guide-panel">
      <Notice notice={notice} />
      <div className="vt-section-title">{t("title")} · <span className="vt-selectable">{profile?.name ?? ""}</span></div>
      <div className="vt-toolbar">
        <Button data-testid="guide-generate-scene" disabled={!first || skipReason(first) !== null} onClick={() => first && ask([first])}>{t("generateScene")}</Button>
        <Button data-testid="guide-generate-all" disabled={scenes.length === 0} onClick={() => ask(scenes)}>{t("generateAll")}</Button>
        <Button kind="primary" data-testid="guide-save" disabled={!document} onClick={() => void save()}>{t("save")}</Button>
      </div>
      {message ? <div className="vt-hint" data-testid="guide-message">{message}</div> : null}
      {tasks.length > 0 ? (
        <ul className="vt-list" data-testid="guide-tasks">
          {skipped.map((s) => <li key={`skip-${String(s.id)}`} className="vt-hint">{t(`skipped.${skipReason(s)}`, { name: String(s.name ?? s.id) })}</li>)}
          {tasks.map((entry) => (
            <li key={entry.task.key} className="vt-list-row" data-testid={`guide-task-${entry.task.key}`} data-state={entry.state}>
              <span className="vt-mono">{entry.task.key}</span>
              <span>{entry.state === "error" ? t("task.error", { code: entry.code }) : t(`task.${entry.state}`)}</span>
              {entry.overBudget ? <span className="vt-err">{t("overBudget")}</span> : null}
              {entry.state === "error" && document ? (
                <Button onClick={() => { setTasks((all) => all.map((e) => (e.task.key === entry.task.key ? { ...e, state: "pending" } : e))); void runTasks([entry], document); }}>
                  {t("retry")}
                </Button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      <div className="vt-grid">{scenes.map((scene) => <SceneGuide key={String(scene.id)} scene={scene} />)}</div>
      {confirming ? (
        <Modal open title={t("title")} onClose={() => setConfirming(null)} width={400} testId="guide-overwrite">
          <p>{t("overwrite")}</p>
          <div className="vt-dialog-actions">
            <Button onClick={() => setConfirming(null)}>{t("cancel")}</Button>
            <Button kind="primary" data-testid="guide-overwrite-confirm" onClick={() => { const chosen = confirming; setConfirming(null); begin(chosen); }}>{t("confirm")}</Button>
          </div>
        </Modal>
      ) : null}
    </section>
  );
}
