// One guide for one base map of a scene: drawn, uploaded as a guide base map, and recorded in
// the scene of a new document; the document given is left as it was.
import type { BaseMap } from "../cloud";
import { isRecord } from "../base/records";
import { baseMapIdsOf, contentHash, mappingsOf, withGuide, type GuideRecord, type GuideTask, type Mapping } from "./guideRules";
import { GuideError, type RenderedGuide } from "./renderGuide";

export interface GuideDeps {
  imageDataUrl(baseMapId: string): Promise<string | null>;
  render(dataUrl: string, mappings: Mapping[], padEnabled: boolean): Promise<RenderedGuide>;
  upload(file: File): Promise<BaseMap>;
  baseMap(baseMapId: string): { width: number; height: number } | undefined;
  newId(): string;
  now(): Date;
}

export async function generateGuide(
  document: Record<string, unknown>,
  task: GuideTask,
  deps: GuideDeps,
): Promise<{ document: Record<string, unknown>; overBudget: boolean }> {
  const scenes = Array.isArray(document.scenes) ? document.scenes : [];
  const scene = scenes.find((s) => isRecord(s) && s.id === task.sceneId);
  if (!isRecord(scene) || !baseMapIdsOf(scene).includes(task.baseMapId)) throw new GuideError("not_found");
  const dataUrl = await deps.imageDataUrl(task.baseMapId).catch(() => null);
  if (!dataUrl) throw new GuideError("guide_base_unavailable");
  const channels = Array.isArray(document.channels) ? document.channels : [];
  const rendered = await deps.render(dataUrl, mappingsOf(scene), channels.includes("pad"));
  const uploaded = await deps.upload(new File([rendered.blob], `guide-${task.baseMapId}.webp`, { type: "image/webp" }));
  const base = deps.baseMap(task.baseMapId) ?? { width: 0, height: 0 };
  const record: GuideRecord = {
    id: deps.newId(),
    sourceBaseMapId: task.baseMapId,
    generatedFromBaseMapId: task.baseMapId,
    guideAssetId: uploaded.id,
    width: rendered.width,
    height: rendered.height,
    generatedAt: deps.now().toISOString(),
    contentHash: await contentHash(task.baseMapId, base.width, base.height, mappingsOf(scene)),
  };
  const next = scenes.map((s) => (s === scene ? withGuide(scene, record) : s));
  return { document: { ...document, scenes: next }, overBudget: rendered.overBudget };
}
