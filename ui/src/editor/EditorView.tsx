// The profile editor: a cloud profile or a local profile file opened by `openEditor`, its scenes
// and base maps, the markers of the current scene, the side panel of the selected mapping, undo
// and redo, the validation problems that hold back the save, the save itself (the cloud's with its
// version check, or the file's), export, a mapping run, and the guide images.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useBaseMaps, useProfiles } from "../cloud";
import { readError } from "../base/errors";
import { isRecord } from "../base/records";
import { errorText } from "../cloud";
import { fallbackDocument } from "../cloud";
import { useNavigation } from "../base/navigation";
import { GuidePanel } from "../guide";
import { baseMapIdsOf, withoutStaleGuides } from "../guide";
import { usePlay } from "../play";
import { Button } from "../ui/primitives";
import {
  addMapping,
  addScene,
  moveScene,
  record,
  redo,
  removeMapping,
  removeScene,
  startHistory,
  undo,
  updateMapping,
  updateScene,
  type History,
} from "./documentEdits";
import { brokenText, fileOfLocalId, isLocalId, profileText, readLocal, remember, writeLocal, type LocalReading } from "./localProfiles";
import { kKinds, mappingsOf, newMapping, scenesOf, type Doc, type Kind } from "../profile/profileModel";
import { kPaletteMime, SceneCanvas, type CanvasEdits } from "./SceneCanvas";
import { BaseMapManager, SceneList } from "./ScenePanel";
import { SettingsPanel, SidePanel } from "./SidePanel";
import { validate, type Problem } from "../profile/validate";
import "./editor.css";
import { useLatest } from "../base/useLatest";

type Source = { kind: "cloud"; profileId: string; baseVersion: number } | { kind: "local"; file: string };
type Loaded = { state: "loading" } | { state: "failed"; reading: LocalReading | { state: "cloud"; text: string } } | { state: "ready" };
type Message = { kind: "saved" | "conflict" | "blocked" | "error" | "exported"; text?: string } | null;

const kDefaultAspect = 16 / 9;
// Alt+T runs from the toolbar and Alt+A adds a direction pad, for keyboard users.
const kPaletteKeys: Partial<Record<Kind, string>> = { Dpad: "a" };

export function problemText(t: (key: string, options?: Record<string, unknown>) => string, problem: Problem, sceneName: string): string {
  const where = problem.mapping === null ? t("problemScene", { scene: sceneName }) : t("problemMapping", { scene: sceneName, number: problem.mapping + 1 });
  return `${where} · ${problem.field}: ${problem.text}`;
}

export function EditorView() {
  const { t } = useTranslation("editor");
  const navigation = useNavigation();
  const { editingProfileId, autoStartRun, clearAutoStartRun, registerLeaveGuard } = navigation;
  const profiles = useProfiles();
  const { basemaps } = useBaseMaps();
  const play = usePlay();
  const [source, setSource] = useState<Source | null>(null);
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });
  const [history, setHistory] = useState<History>(() => startHistory({ scenes: [] }));
  const [saved, setSaved] = useState<Doc | null>(null);
  const [sceneId, setSceneId] = useState<string | null>(null);
  const [selected, setSelected] = useState<number | null>(null);
  const [message, setMessage] = useState<Message>(null);
  const [saving, setSaving] = useState(false);
  const document = history.present;
  const dirty = saved !== null && document !== saved;
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;

  useEffect(() => registerLeaveGuard(() => dirtyRef.current), [registerLeaveGuard]);

  const begin = useCallback((doc: Doc, from: Source) => {
    setSource(from);
    setHistory(startHistory(doc));
    setSaved(doc);
    setSceneId(scenesOf(doc)[0] ? String(scenesOf(doc)[0].id) : null);
    setSelected(null);
    setLoaded({ state: "ready" });
  }, []);

  useEffect(() => {
    if (!editingProfileId) return;
    let live = true;
    setLoaded({ state: "loading" });
    if (isLocalId(editingProfileId)) {
      const file = fileOfLocalId(editingProfileId);
      void readLocal(file).then((reading) => {
        if (!live) return;
        if (reading.state === "ok") begin(reading.document, { kind: "local", file });
        else setLoaded({ state: "failed", reading });
      });
    } else {
      profiles.store.getDetail(editingProfileId).then(
        (detail) =>
          live &&
          begin(isRecord(detail.configData) ? detail.configData : fallbackDocument(detail, true), {
            kind: "cloud",
            profileId: detail.id,
            baseVersion: detail.currentVersion ?? 1,
          }),
        (error) => live && setLoaded({ state: "failed", reading: { state: "cloud", text: errorText(readError(error).code) } }),
      );
    }
    return () => {
      live = false;
    };
  }, [editingProfileId, profiles.store, begin]);

  const scenes = scenesOf(document);
  const scene = scenes.find((s) => s.id === sceneId) ?? scenes[0];
  const currentSceneId = scene ? String(scene.id) : null;
  const mappings = mappingsOf(scene);
  const problems = useMemo(() => validate(document), [document]);
  const sceneName = (id: string | null) => String(scenes.find((s) => s.id === id)?.name ?? id ?? "");

  const edit = useCallback((change: (doc: Doc) => Doc, replace = false) => {
    setHistory((h) => record(h, change(h.present), replace));
    setMessage(null);
  }, []);

  const edits: CanvasEdits = {
    select: setSelected,
    move: (index, x, y, first) => currentSceneId && edit((d) => updateMapping(d, currentSceneId, index, (m) => ({ ...m, position: { x, y } })), !first),
    resize: (index, radius, first) => currentSceneId && edit((d) => updateMapping(d, currentSceneId, index, (m) => ({ ...m, radius })), !first),
    drop: (kind, x, y) => add(kind, x, y),
  };
  const add = (kind: Kind, x = 50, y = 50) => {
    if (!currentSceneId) return;
    edit((d) => addMapping(d, currentSceneId, newMapping(kind, crypto.randomUUID(), x, y)));
    setSelected(mappings.length);
  };

  const onUndo = () => {
    setHistory(undo);
    setSelected(null);
  };
  const onRedo = () => {
    setHistory(redo);
    setSelected(null);
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (target && /^(INPUT|SELECT|TEXTAREA)$/.test(target.tagName)) return;
      if (!(e.ctrlKey || e.metaKey)) return;
      const key = e.key.toLowerCase();
      if (key === "z" && !e.shiftKey) {
        e.preventDefault();
        onUndo();
      } else if (key === "y" || (key === "z" && e.shiftKey)) {
        e.preventDefault();
        onRedo();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // A run in progress takes every saved version of the profile.
  const handToRun = (doc: Doc) => {
    if (!play.state.playing) return;
    void play.flow.chooseProfile({ name: fileNameOf(), text: async () => JSON.stringify(doc) });
  };
  const fileNameOf = () => (source?.kind === "local" ? source.file : String(document.name ?? ""));

  const save = async (): Promise<boolean> => {
    if (!source) return false;
    if (problems.length > 0) {
      setMessage({ kind: "blocked" });
      return false;
    }
    setSaving(true);
    setMessage(null);
    const outgoing = withoutStaleGuides(document);
    try {
      if (source.kind === "local") {
        await writeLocal(source.file, outgoing);
        remember(source.file, String(outgoing.name ?? ""));
        setHistory((h) => ({ ...h, present: outgoing }));
        setSaved(outgoing);
        handToRun(outgoing);
      } else {
        const answer = await profiles.store.save(source.profileId, source.baseVersion, outgoing);
        const next = isRecord(answer.configData) ? answer.configData : outgoing;
        setSource({ ...source, baseVersion: answer.currentVersion ?? source.baseVersion + 1 });
        setHistory((h) => ({ ...h, present: next }));
        setSaved(next);
        handToRun(next);
      }
      setMessage({ kind: "saved" });
      return true;
    } catch (error) {
      const code = readError(error).code;
      setMessage(code === "version_conflict" ? { kind: "conflict" } : { kind: "error", text: errorText(code, error instanceof Error ? error.message : null) });
      return false;
    } finally {
      setSaving(false);
    }
  };

  // The run: the profile in force in the engine is this one, then the session and the mapping
  // window as the Play panel starts them.
  const run = async () => {
    if (dirty && !(await save())) return;
    await play.flow.chooseProfile({ name: fileNameOf(), text: async () => JSON.stringify(withoutStaleGuides(document)) });
    if (!play.flow.getState().session) await play.flow.startSession();
    if (play.flow.getState().session && !play.flow.getState().playing) await play.flow.play();
  };
  // once, when the document has arrived
  const latestRun = useLatest({ run, clearAutoStartRun });
  useEffect(() => {
    if (loaded.state !== "ready" || !autoStartRun) return;
    latestRun.current.clearAutoStartRun();
    void latestRun.current.run();
  }, [loaded.state, autoStartRun, latestRun]);

  const exportFile = () => {
    const blob = new Blob([profileText(withoutStaleGuides(document))], { type: "application/json" });
    const url = URL.createObjectURL(blob);
    const link = window.document.createElement("a");
    link.href = url;
    link.download = source?.kind === "local" ? source.file : `${String(document.name ?? "profile") || "profile"}.json`;
    link.click();
    URL.revokeObjectURL(url);
    setMessage({ kind: "exported" });
  };

  if (!editingProfileId) return <div className="vt-hint">{t("noProfile")}</div>;
  if (loaded.state === "loading")
    return (
      <div className="vt-hint" data-testid="editor-loading">
        {t("loading")}
      </div>
    );
  if (loaded.state === "failed") {
    const reading = loaded.reading;
    const text =
      reading.state === "missing"
        ? t("fileMissing")
        : reading.state === "broken"
          ? t("fileBroken", { reason: brokenText(t, reading.reason) })
          : reading.state === "cloud"
            ? reading.text
            : "";
    return (
      <div className="vt-err vt-selectable" role="alert" data-testid="editor-failed">
        {text}
      </div>
    );
  }

  const selectedMapping = selected !== null ? mappings[selected] : undefined;
  const defaultBase = scene && typeof scene.defaultBaseMapId === "string" ? scene.defaultBaseMapId : scene ? (baseMapIdsOf(scene)[0] ?? null) : null;
  const base = defaultBase ? basemaps.find((m) => m.id === defaultBase) : undefined;
  const aspect = base && base.width > 0 && base.height > 0 ? base.width / base.height : kDefaultAspect;
  const channels = Array.isArray(document.channels) ? document.channels : [];
  const messageText = message ? (message.kind === "error" ? message.text : t(`message.${message.kind}`, { count: problems.length })) : null;

  return (
    <section className="vt-editor" data-testid="editor">
      <div className="vt-editor-toolbar">
        <input
          className="vt-input vt-editor-name"
          data-testid="editor-name"
          aria-label={t("profileName")}
          value={String(document.name ?? "")}
          onChange={(e) => {
            const name = e.currentTarget.value;
            edit((d) => ({ ...d, name }));
          }}
        />
        <span className="vt-chip" data-testid="editor-source">
          {source?.kind === "local" ? t("localFile", { file: source.file }) : t("cloudProfile")}
        </span>
        {dirty ? (
          <span className="vt-chip vt-warn" data-testid="editor-dirty">
            {t("unsaved")}
          </span>
        ) : null}
        <Button data-testid="editor-undo" title={t("undo")} disabled={history.past.length === 0} onClick={onUndo}>
          ↶ {t("undo")}
        </Button>
        <Button data-testid="editor-redo" title={t("redo")} disabled={history.future.length === 0} onClick={onRedo}>
          ↷ {t("redo")}
        </Button>
        <Button kind="primary" data-testid="editor-save" disabled={saving} onClick={() => void save()}>
          {t("save")}
        </Button>
        <Button data-testid="editor-export" onClick={exportFile}>
          {t("export")}
        </Button>
        <Button accessKey="t" data-testid="editor-run" disabled={play.state.busy !== null} onClick={() => void run()}>
          {play.state.playing ? t("running") : t("run")}
        </Button>
        <Button data-testid="editor-close" onClick={() => navigation.closeEditor()}>
          {t("close")}
        </Button>
      </div>
      {messageText ? (
        <div
          className={message?.kind === "saved" || message?.kind === "exported" ? "vt-hint" : "vt-err"}
          role={message?.kind === "conflict" ? "alert" : "status"}
          data-testid={message?.kind === "conflict" ? "editor-conflict" : "editor-message"}
        >
          {messageText}
        </div>
      ) : null}
      {play.state.failure ? (
        <div className="vt-err" data-testid="editor-run-failure">
          {t("runFailed", { code: play.state.failure })}
        </div>
      ) : null}
      <div className="vt-editor-body">
        <div className="vt-editor-left">
          <SceneList
            scenes={scenes}
            current={currentSceneId}
            actions={{
              choose: (id) => {
                setSceneId(id);
                setSelected(null);
              },
              add: () => {
                const id = crypto.randomUUID();
                edit((d) => addScene(d, id, t("newSceneName", { number: scenes.length + 1 })));
                setSceneId(id);
                setSelected(null);
              },
              rename: (id, name) => edit((d) => updateScene(d, id, (s) => ({ ...s, name }))),
              remove: (id) => {
                edit((d) => removeScene(d, id));
                if (id === currentSceneId) setSceneId(null);
                setSelected(null);
              },
              move: (id, by) => edit((d) => moveScene(d, id, by)),
            }}
          />
          {scene ? <BaseMapManager scene={scene} onChange={(next) => currentSceneId && edit((d) => updateScene(d, currentSceneId, () => next))} /> : null}
          <div className="vt-editor-palette" data-testid="editor-palette">
            <div className="vt-small-label">{t("palette")}</div>
            {kKinds.map((kind) => (
              <button
                key={kind}
                type="button"
                className="vt-button vt-button-plain vt-editor-palette-item"
                data-kind={kind}
                data-testid={`palette-${kind}`}
                accessKey={kPaletteKeys[kind]}
                draggable
                onDragStart={(e) => e.dataTransfer.setData(kPaletteMime, kind)}
                onClick={() => add(kind)}
                disabled={!scene}
              >
                {t(`kinds.${kind}`)}
              </button>
            ))}
          </div>
        </div>
        <div className="vt-editor-centre">
          {scene ? (
            <SceneCanvas
              document={document}
              sceneId={String(scene.id)}
              mappings={mappings}
              selected={selected}
              aspect={aspect}
              padOff={!channels.includes("pad")}
              edits={edits}
            />
          ) : (
            <div className="vt-hint">{t("noScenes")}</div>
          )}
          <div className="vt-editor-problems" data-testid="editor-problems">
            {problems.length === 0 ? (
              <div className="vt-hint">{t("noProblems")}</div>
            ) : (
              <>
                <div className="vt-small-label vt-err">{t("problems", { count: problems.length })}</div>
                <ul className="vt-list">
                  {problems.map((p, i) => (
                    <li key={i} className="vt-err vt-selectable" data-testid={`problem-${i}`}>
                      <button
                        type="button"
                        className="vt-link"
                        onClick={() => {
                          if (p.sceneId) setSceneId(p.sceneId);
                          setSelected(p.mapping);
                        }}
                      >
                        {problemText(t, p, sceneName(p.sceneId))}
                      </button>
                    </li>
                  ))}
                </ul>
              </>
            )}
          </div>
        </div>
        {selectedMapping && currentSceneId ? (
          <SidePanel
            mapping={selectedMapping}
            problems={problems.filter((p) => p.sceneId === currentSceneId && p.mapping === selected)}
            onChange={(next) => edit((d) => updateMapping(d, currentSceneId, selected as number, () => next))}
            onRemove={() => {
              edit((d) => removeMapping(d, currentSceneId, selected as number));
              setSelected(null);
            }}
          />
        ) : (
          <SettingsPanel
            document={document}
            scene={scene}
            onDocument={(next) => edit(() => next)}
            onScene={(next) => currentSceneId && edit((d) => updateScene(d, currentSceneId, () => next))}
          />
        )}
      </div>
      {source?.kind === "cloud" ? (
        <GuidePanel
          name={String(document.name ?? "")}
          document={document}
          currentSceneId={currentSceneId}
          onDocument={(next) => edit(() => next)}
          onSave={save}
        />
      ) : null}
    </section>
  );
}
