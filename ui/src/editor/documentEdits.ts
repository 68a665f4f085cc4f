// The edits the editor makes to a profile document, each a pure function of the document, and
// the undo history that holds them.
import { isRecord } from "../base/records";
import { mappingsOf, newScene, scenesOf, withShortcuts, type Doc, type MappingDoc, type SceneDoc } from "../profile/profileModel";

function withScenes(document: Doc, scenes: SceneDoc[]): Doc {
  return { ...document, scenes };
}

export function updateScene(document: Doc, sceneId: string, change: (scene: SceneDoc) => SceneDoc): Doc {
  return withScenes(
    document,
    scenesOf(document).map((s) => (s.id === sceneId ? change(s) : s)),
  );
}

export function addScene(document: Doc, id: string, name: string): Doc {
  return withScenes(document, [...scenesOf(document), newScene(id, name)]);
}

export function removeScene(document: Doc, sceneId: string): Doc {
  return withScenes(
    document,
    scenesOf(document).filter((s) => s.id !== sceneId),
  );
}

export function moveScene(document: Doc, sceneId: string, by: -1 | 1): Doc {
  const scenes = [...scenesOf(document)];
  const at = scenes.findIndex((s) => s.id === sceneId);
  const to = at + by;
  if (at < 0 || to < 0 || to >= scenes.length) return document;
  [scenes[at], scenes[to]] = [scenes[to], scenes[at]];
  return withScenes(document, scenes);
}

function withMappings(scene: SceneDoc, mappings: MappingDoc[]): SceneDoc {
  // entries that are no object (kept from a hand-written file) stay where they are at the end
  const others = Array.isArray(scene.mappings) ? scene.mappings.filter((m) => !isRecord(m)) : [];
  return { ...scene, mappings: [...mappings, ...others] };
}

export function addMapping(document: Doc, sceneId: string, mapping: MappingDoc): Doc {
  return updateScene(document, sceneId, (s) => withMappings(s, [...mappingsOf(s), mapping]));
}

export function updateMapping(document: Doc, sceneId: string, index: number, change: (m: MappingDoc) => MappingDoc): Doc {
  return updateScene(document, sceneId, (s) =>
    withMappings(
      s,
      mappingsOf(s).map((m, i) => (i === index ? withShortcuts(change(m)) : m)),
    ),
  );
}

export function removeMapping(document: Doc, sceneId: string, index: number): Doc {
  return updateScene(document, sceneId, (s) =>
    withMappings(
      s,
      mappingsOf(s).filter((_, i) => i !== index),
    ),
  );
}

export function setPath(target: Record<string, unknown>, path: readonly (string | number)[], value: unknown): Record<string, unknown> {
  if (path.length === 0) return target;
  const [head, ...rest] = path;
  const copy: Record<string, unknown> | unknown[] = Array.isArray(target) ? [...target] : { ...target };
  const child = (copy as Record<string | number, unknown>)[head];
  (copy as Record<string | number, unknown>)[head] =
    rest.length === 0 ? value : setPath((isRecord(child) || Array.isArray(child) ? child : {}) as Record<string, unknown>, rest, value);
  return copy as Record<string, unknown>;
}

export interface History {
  past: Doc[];
  present: Doc;
  future: Doc[];
}

export const kHistoryDepth = 200;

export function startHistory(document: Doc): History {
  return { past: [], present: document, future: [] };
}

// A new edit; `replace` folds it into the edit before (the steps of one drag).
export function record(history: History, next: Doc, replace = false): History {
  if (next === history.present) return history;
  if (replace) return { ...history, present: next, future: [] };
  return { past: [...history.past, history.present].slice(-kHistoryDepth), present: next, future: [] };
}

export function undo(history: History): History {
  const previous = history.past.at(-1);
  if (!previous) return history;
  return { past: history.past.slice(0, -1), present: previous, future: [history.present, ...history.future] };
}

export function redo(history: History): History {
  const next = history.future[0];
  if (!next) return history;
  return { past: [...history.past, history.present], present: next, future: history.future.slice(1) };
}
